/*
 * Tests how the effect list links entries to algorithm images. Covered are the conversion of entry
 * text to a resource name, the splitting of resource bytes into lines, and the algorithm number
 * read from an entry's trailing digits. The editor tests show that start-up fills the list and
 * sets mainState.RequiredAlgorithmNumber from the first entry. A click then sets
 * SelectedEffectName and loads ResourceLines. While unlinked, the click opens a disabled effect
 * window; when linked to an older algorithm, it asks for an upload. A missing resource is reported
 * once by message box and leaves ResourceLines as it was.
 */
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "EditorFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "editor/FXsettings.h"
#include "upload/EffectListView.h"

namespace {

struct NameCase {
    const char* entry;
    const char* resource;
};

// Prints the entry text so that failures show it instead of raw struct bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.entry << '"';
}

class ResourceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ResourceNameTest, EntryTextBecomesResourceName)
{
    EXPECT_EQ(ResourceNameOf(GetParam().entry), GetParam().resource);
}

// Spaces and hyphens become underscores, "X+" and "++" are spelled out, and a lower-case x stays
// as it is. An empty entry gives an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceNameTest,
                         ::testing::Values(NameCase{"Brontle MK3 0015", "Brontle_MK3_0015"},
                                           NameCase{"Brontle MK3 0015 X+", "Brontle_MK3_0015_multplus"},
                                           NameCase{"Sub-Octave  ++", "Sub_Octave__plusplus"},
                                           NameCase{"lower x stays", "lower_x_stays"}, NameCase{"", ""}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct LinesCase {
    QByteArray bytes;
    QStringList lines;
};

// Prints the bytes as hex, because many cases hold line ends and NULs that would not show.
void PrintTo(const LinesCase& c, std::ostream* os)
{
    *os << c.bytes.toHex().constData();
}

class ResourceTextLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ResourceTextLinesTest, SplitsAtEveryKindOfLineEnd)
{
    EXPECT_EQ(ResourceTextLines(GetParam().bytes), GetParam().lines);
}

// CR, LF and CRLF each end one line. A NUL stops reading, so "b" after it is dropped, and a
// trailing NUL adds no line. Empty input gives no lines at all.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceTextLinesTest,
                         ::testing::Values(LinesCase{QByteArray("Brontle MK3 0015\r\n\0", 19), {"Brontle MK3 0015"}},
                                           LinesCase{"a\r\nb\r\n", {"a", "b"}}, LinesCase{"a\rb\nc", {"a", "b", "c"}},
                                           LinesCase{"a\n\nb", {"a", "", "b"}}, LinesCase{"a\r\r\n", {"a", ""}},
                                           LinesCase{"", {}},
                                           LinesCase{"last line without end", {"last line without end"}},
                                           LinesCase{QByteArray("a\r\n\0b\r\n", 7), {"a"}},
                                           LinesCase{"caf\xE9", {QString::fromUtf8("caf\xC3\xA9")}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TrailingDecimalNumber, ReadsTheDigitsThatEndTheText)
{
    // Leading zeros in the digits are allowed: "0015" reads as 15.
    EXPECT_EQ(TrailingDecimalNumber("Brontle MK3 0015"), 15);
    EXPECT_EQ(TrailingDecimalNumber("Brontle MK3 0008"), 8);
    EXPECT_EQ(TrailingDecimalNumber("7"), 7);
    EXPECT_EQ(TrailingDecimalNumber("Brontle MK3 0015 X+"), std::nullopt);
    EXPECT_EQ(TrailingDecimalNumber("Brontle MK3 0015 "), std::nullopt);
    EXPECT_EQ(TrailingDecimalNumber(""), std::nullopt);
    // Digits beyond 32 bits count as no number rather than wrapping.
    EXPECT_EQ(TrailingDecimalNumber("Brontle 99999999999"), std::nullopt) << "out of 32-bit range";
}

class EffectListTest : public EditorFixture {
protected:
    void clickEntry(int row)
    {
        QListWidget* list = windows->main->lstEffects;
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        // Clicks at the centre of the item on the viewport, so the list's own mouse handling
        // selects the entry.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
};

TEST_F(EffectListTest, StartUpFillsTheListAndRequiresAlgorithm15)
{
    startEditor();
    QListWidget* list = windows->main->lstEffects;
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Brontle MK3 0015");
    // The single entry's trailing digits set the required algorithm number to 15. Nothing is
    // selected until a click.
    EXPECT_EQ(mainState.RequiredAlgorithmNumber, 15);
    EXPECT_TRUE(SelectedEffectName.isEmpty());
}

TEST_F(EffectListTest, ClickWhileUnlinkedSelectsLoadsAndOpensTheDisabledEffectWindow)
{
    startEditor();
    windows->main->show();
    // A button placed on the effect settings window shows whether that window's controls are
    // enabled.
    auto* control = new QPushButton("probe", windows->fxSettings.get());
    // Clearing both the log and the print window makes the first four console lines belong to the
    // click.
    ResetConsoleLog();
    windows->print->btnClearClick();

    clickEntry(0);

    EXPECT_EQ(SelectedEffectName, "Brontle MK3 0015");
    ASSERT_EQ(ResourceLines.size(), 1);
    EXPECT_EQ(ResourceLines.first().size(), 8512);
    const QStringList log = ConsoleLines();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.mid(0, 4),
              (QStringList{"efx index :0", "selected effect name: Brontle MK3 0015", "resource name: Brontle_MK3_0015",
                           "filecontent (first 128 bytes): " + ResourceLines.first().left(256)}));
    EXPECT_TRUE(windows->fxSettings->isVisible());
    // While no device is linked, the window opens with its controls disabled.
    EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(EffectListTest, ClickWithTooOldAlgorithmAsksForTheUpload)
{
    startEditor();
    windows->main->show();
    windows->main->EnableUSBobjects(true);
    mainState.DeviceLinked = true;
    // Algorithm 14 on the device is older than the required 15, so the click asks for an upload
    // instead of opening the effect window.
    mainState.DeviceAlgorithmVersion = "14";
    // Lets the scripted dialogs record message boxes instead of failing the test on them.
    dialogs.expectMessages();

    clickEntry(0);

    EXPECT_EQ(SelectedEffectName, "Brontle MK3 0015");
    EXPECT_EQ(dialogs.messages,
              QStringList{"Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 0015"});
    EXPECT_FALSE(windows->fxSettings->isVisible());
    EXPECT_FALSE(windows->main->btnRequest->isEnabled());
    EXPECT_TRUE(windows->main->btnUpload->isEnabled());
}

TEST_F(EffectListTest, EntryWithoutNumberKeepsAlgorithm15AndSaysSo)
{
    QListWidget list;
    list.addItem("Brontle MK3 Deluxe");
    // An entry without trailing digits falls back to 15 and writes a console line naming the
    // entry.
    EXPECT_EQ(RequiredAlgorithmNumberOf(&list), 15);
    ASSERT_FALSE(ConsoleLines().isEmpty());
    EXPECT_TRUE(ConsoleLines().last().contains("Brontle MK3 Deluxe")) << ConsoleLines().last().toStdString();

    QListWidget numbered;
    numbered.addItem("Brontle MK3 0013");
    numbered.addItem("Brontle MK3 0015");
    EXPECT_EQ(RequiredAlgorithmNumberOf(&numbered), 13) << "the first entry counts";
}

TEST_F(EffectListTest, MissingResourceIsReportedOnceAndKeepsTheLines)
{
    dialogs.expectMessages();
    ASSERT_TRUE(LoadResourceLines("octave"));
    const QStringList before = ResourceLines;

    // The failed load shows one message and leaves ResourceLines as they were after the "octave"
    // load.
    EXPECT_FALSE(LoadResourceLines("Brontle_MK3_0099"));

    EXPECT_EQ(dialogs.messages, QStringList{"Error loading resource: Resource Brontle_MK3_0099 not found"});
    EXPECT_EQ(ResourceLines, before);
}

TEST_F(EffectListTest, ClickOnAnEntryWithoutImageReportsAndKeepsTheEffectList)
{
    startEditor();
    windows->main->show();
    windows->main->lstEffects->addItem("Brontle MK3 0099");
    dialogs.expectMessages();

    // Row 1 is the added entry, whose name maps to a resource that does not exist.
    clickEntry(1);

    EXPECT_EQ(SelectedEffectName, "Brontle MK3 0099");
    EXPECT_EQ(dialogs.messages, QStringList{"Error loading resource: Resource Brontle_MK3_0099 not found"});
    EXPECT_EQ(ResourceLines, QStringList{"Brontle MK3 0015"}) << "the effect list text stays";
}

TEST_F(EffectListTest, BuiltInImageLoadsAsOneLine)
{
    // The all-capitals name finds the same image.
    ASSERT_TRUE(LoadResourceLines("BRONTLE_MK3_0015"));
    ASSERT_EQ(ResourceLines.size(), 1);
    EXPECT_EQ(ResourceLines.first().size(), 8512);
    // The first six digits, 0010A0, equal 4256: the header length matching the 8512-character
    // line. The 0027 that follows is address word 0.
    EXPECT_TRUE(ResourceLines.first().startsWith("0010A0002700"));
}

}  // namespace
