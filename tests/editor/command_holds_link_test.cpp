// A command holds the link from its question to its last byte: a dial write
// that falls due while one of its questions is open waits until it is done.
#include "LiveEditingFixture.h"

namespace {

class CommandHoldsLinkTest : public LiveEditingFixture {
protected:
    void SetUp() override
    {
        LiveEditingFixture::SetUp();
        for (int k = 0; k < ParameterCount; ++k) fx->parameters.setAddress(k, quint16(0x0020 + k));
        fx->SetEffectControlsEnabled(true);
        main->EnableUSBobjects(true);
    }
};

TEST_F(CommandHoldsLinkTest, ADialWriteDueDuringACommandsQuestionGoesAfterTheCommand)
{
    const struct {
        const char* command;
        const char* question;
        std::function<void(TformMain*)> run;
    } cases[] = {
        {"Set Tuning", "Set new tuning?", [](TformMain* m) { m->btnSetTuning->click(); }},
        {"Assign", "Upload Assignments?", [](TformMain* m) { m->btnAssign->click(); }},
        {"Change Instrument", "Change current Instrument?", [](TformMain* m) { m->menuLow->trigger(); }},
    };
    for (const auto& c : cases) {
        sent.clear();
        dialogs.questions.clear();
        fx->dialDry->setAngle(fx->dialDry->angle() == 90 ? 0 : 90);
        ASSERT_TRUE(fx->Timer1->isActive()) << c.command;
        const QString dialWrite = ParameterWriteMessage(fx->parameters.address(parDry), fx->parameters.value(parDry));
        // The throttle's countdown ends while the question box is open.
        dialogs.onQuestion = [this](const QString&) { fx->Timer1Timer(); };
        dialogs.answerYes();
        c.run(main);
        dialogs.onQuestion = nullptr;
        EXPECT_EQ(dialogs.questions, QStringList{c.question}) << c.command;
        ASSERT_EQ(sent.size(), 1u) << c.command << ": only the command's own message while it runs";
        EXPECT_NE(sent[0].hex, dialWrite) << c.command;
        EXPECT_TRUE(fx->Timer1->isActive()) << c.command << ": the dial write is kept for the next window";
        fx->Timer1Timer();
        ASSERT_EQ(sent.size(), 2u) << c.command;
        EXPECT_EQ(sent[1].hex, dialWrite) << c.command;
    }
}

}  // namespace
