#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "usb/Link.h"

// Sending an algorithm (a built-in image or the bytes of a file) to the
// pedal and waiting for its short text answer ("ALGORITHM LOADED!").  Knows
// no window: progress, the watchdog marks and the answer go out through
// callbacks, so the main window and any other front end drive the same code.
//
// The image goes out in pieces, and the window handles its events between
// them (other commands started then are refused by the exchange layer), so
// that the window shows progress and stays usable for the length of the
// write.  Every wait is bounded.

// Largest image: the size of the transmit buffer.
constexpr int MaxAlgorithmBytes = 65536;

// The bytes an image text spells: two hexadecimal digits per byte, an odd
// last digit ignored.  A pair that is not hexadecimal, or more than
// MaxAlgorithmBytes bytes, gives no bytes and the reason in `problem`.
struct ImageBytes {
    QByteArray bytes;
    QString problem;  // empty when the whole text converted
};
ImageBytes AlgorithmImageBytes(const QString& hexText);

class AlgorithmUpload {
public:
    static constexpr int PieceBytes = 256;
    static constexpr int AnswerBytes = 17;  // the pedal's answer is this long

    struct Limits {
        int markMs = 5000;     // no answer after this long (and every such period): stillNoAnswer
        int giveUpMs = 20000;  // no answer after this long: the wait ends
        int quietMs = 100;     // an answer is complete once the line is quiet this long
        int answerMs = 2000;   // an answer that never ends is cut here
    };
    struct Callbacks {
        std::function<void(int percent)> progress;           // while the image is written
        std::function<void()> stillNoAnswer;                 // a watchdog period passed without an answer
        std::function<void()> answerStarts;                  // the first bytes of the answer are there
        std::function<void(int count)> readCount;            // bytes of each read of the answer (the last one 0)
        std::function<void(const QByteArray& text)> answer;  // the answer so far, at most AnswerBytes
    };
    enum class Outcome {
        Done,         // written whole / answered
        WriteFailed,  // the driver refused a piece or took only part of it
        LinkLost,     // the link failed or the pedal was unlinked
        NoAnswer,     // the wait ran out
    };

    AlgorithmUpload(Callbacks callbacks, Limits limits);
    explicit AlgorithmUpload(Callbacks callbacks) : AlgorithmUpload(std::move(callbacks), Limits{}) {}

    // The watchdog's start: the marks and the give-up time count from here.
    void startWatch();
    // Writes the bytes in pieces; `written` gets the bytes the driver took.
    Outcome write(const QByteArray& bytes, int* written);
    // Waits for the answer and collects it until the line is quiet.
    Outcome waitForAnswer(QByteArray* answer);

private:
    // The answer is awaited with the adapter at its lowest latency.
    LowLatencyScope lowLatency{QStringLiteral("the algorithm upload")};
    bool linkGone() const;

    Callbacks cb;
    Limits limits;
    qint64 watchStartMs = 0;
};
