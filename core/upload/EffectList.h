#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>


// The built-in effect list and the loading of named data resources as text
// lines.  Entries of the list name algorithm images: "Brontle MK3 0015" is
// the resource BRONTLE_MK3_0015.

// The lines of the resource loaded last; a failed load leaves them alone.
extern QStringList ResourceLines;
// The effect list entry selected last; empty until the first selection.
extern QString SelectedEffectName;

// Loads the data resource `name` (any case) and makes its lines the new
// ResourceLines.  A missing resource shows "Error loading resource: " with
// the reason and returns false.
bool LoadResourceLines(const QString& name);
// Splits resource bytes into lines: the text ends at the first NUL byte, is
// read as 8-bit text, and breaks at CR, LF or CR LF.  A line end after the
// last line does not start another, empty one.
QStringList ResourceTextLines(const QByteArray& bytes);

// The resource name of an effect list entry: spaces and "-" become "_",
// "+" becomes "plus" and "X" becomes "mult".
QString ResourceNameOf(const QString& entry);

// Appends every line of ResourceLines to the effect list (the front end's).
void FillEffectList();

// The decimal number that ends `text` ("Brontle MK3 0015" -> 15); nullopt
// when the text does not end in a digit or the number is out of range.
std::optional<qint32> TrailingDecimalNumber(const QString& text);

// The algorithm an effect list asks the pedal to carry: the number ending its
// first entry, or 15 (logged) when there is no such number.
constexpr qint32 BuiltInAlgorithmNumber = 15;
qint32 RequiredAlgorithmNumberOf(const QStringList& entries);

// Selection of an effect list entry (body of TformMain::GetResourceFile):
// logs the index, takes `entry` as SelectedEffectName and loads its
// resource; no entry keeps the previous selection.
void SelectEffectEntry(int index, const std::optional<QString>& entry);
// Selects the list's row `row` in the front end and as above.
void SelectEffectRow(int row);

// Back to the start values (tests).
void ResetEffectList();
