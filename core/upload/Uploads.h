#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What the upload commands check and send before and around the algorithm
// upload itself (AlgorithmUpload): the image of a built-in algorithm or of a
// file, refused whole unless it is a whole algorithm image, and the tuning
// data upload.  Every refusal is shown and sends nothing.

// The image of the built-in algorithm resource `name` ("Brontle_MK3_0015"),
// logged as "resource name: ..."; `line` gets its text line.  Nothing (and a
// message box) when it is missing or not a whole image.
std::optional<QByteArray> BuiltInAlgorithmForUpload(const QString& name, QString* line = nullptr);

// The bytes of an algorithm file, read whole; nothing (and a message box)
// when the file cannot be read, is empty, too large or not an algorithm
// image.
std::optional<QByteArray> AlgorithmFileForUpload(const QString& path);

// "Upload Tuning Data": the table logged, the question "Upload Tuning
// Data?", the bypass, then the 641-byte message.
enum class TuningUploadOutcome { Refused, Declined, Sent, NotSent };
TuningUploadOutcome UploadTuningData();
