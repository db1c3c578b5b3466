// brontle-core and brontle-cli stay off Qt Gui and Widgets: by the targets'
// link libraries as CMake wrote them, and by the libraries the built program
// asks the loader for.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "test_paths.h"

namespace {

// Matches Qt target names with or without the 6, such as Qt6::Gui or Qt::Widgets, and shared
// library names such as libQt6Widgets.so.6.
const QRegularExpression GuiLibrary(QStringLiteral("Qt6?::(Gui|Widgets|OpenGL)|libQt6(Gui|Widgets|OpenGL)"));

TEST(CliLinksNoGui, TheTargetsLinkNoGuiOrWidgets)
{
    // Each line reads "target:libraries"; it is split at the first colon, and lines with no colon,
    // or with one at the start, are skipped.
    QFile file(QStringLiteral(BRONTLE_BINARY_DIR "/link-libraries.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "CMake writes the targets' link libraries there";
    QMap<QString, QString> libraries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0) libraries.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 1)));
    }
    // A target missing from the file fails here instead of passing unchecked.
    for (const char* target : {"brontle-core", "brontle-core interface", "brontle-pedal", "brontle-cli-commands", "brontle-cli"}) {
        ASSERT_TRUE(libraries.contains(target)) << target;
        EXPECT_FALSE(libraries[target].contains(GuiLibrary)) << target << " links " << libraries[target].toStdString();
    }
    // The list is read right: the core's own Qt modules are in it.
    EXPECT_TRUE(libraries["brontle-core"].contains("Qt6::Core"));
    EXPECT_TRUE(libraries["brontle-cli-commands"].contains("brontle-core"));
    // "brontle" counts only as a whole item bounded by blanks, semicolons or the ends, so
    // brontle-core does not match.
    EXPECT_FALSE(libraries["brontle-cli-commands"].contains(QRegularExpression("(^|[ ;])brontle([ ;]|$)")))
        << "the CLI must not link the windows' library";
}

TEST(CliLinksNoGui, TheProgramNeedsNoGuiLibrary)
{
    const QString program = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-cli");
    ASSERT_TRUE(QFileInfo::exists(program));
    QProcess readelf;
    // readelf -d lists the libraries the loader must find as NEEDED lines, such as "Shared
    // library: [libQt6Core.so.6]"; the text after '[' minus the closing ']' gives libQt6Core.so.6.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    QStringList needed;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n'))
        if (line.contains("(NEEDED)")) needed << QString::fromUtf8(line.mid(line.indexOf('[') + 1)).chopped(1);
    // Exactly one Qt Core entry also shows the lines were parsed.
    EXPECT_TRUE(needed.filter(QStringLiteral("libQt6Core")).size() == 1) << needed.join(' ').toStdString();
    EXPECT_TRUE(needed.filter(GuiLibrary).isEmpty()) << needed.join(' ').toStdString();
}

}  // namespace
