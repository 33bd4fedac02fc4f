// The layer page's PSO frequency check and the recommended speeds.
#include "settingspagesfixture.h"

#include "document/kdocument.h"
#include "document/klineentity.h"
#include "motion/kwarning.h"

namespace {

// Starts each test with an empty drawing and the layer page loaded, and answers the yes/no box in
// place of the operator. The helpers edit only the facade's copies, one layer's entry at a time,
// so the check is seen working on values that were not saved.
class PsoCheck : public SettingsPages
{
protected:
    void SetUp() override
    {
        SettingsPages::SetUp();
        // The document is shared by the whole process; shapes left in it would add their layers to
        // the check.
        KDocument::ins()->clear();
        facade()->openWindowLoadSetUp(QStringLiteral("layerSetting"));
        // A lambda connected without a context object runs directly inside the emit, so the result
        // and the confirmation are set before the asking code goes on.
        m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [this](const QString &text) {
            questions << text;
            KWarning::ins()->set_btRet(answer);
            KWarning::ins()->set_btIsEnter(true);
        });
    }
    void TearDown() override
    {
        // The lambda captures this fixture, while the warning object outlives it; a connection
        // left in place would call into a destroyed test.
        QObject::disconnect(m_answer);
        KDocument::ins()->clear();
        SettingsPages::TearDown();
    }

    // The layer number goes into the entity's flags under the layer mask; one line is enough to
    // make a layer count as used.
    static void addLine(int layer)
    {
        auto line = KEntityPtr(new KEntityLine(0, 0, 10, 0));
        line->setMaskedFlags(KEntity::LayerMask, quint32(layer));
        KDocument::ins()->addEntity(line);
    }
    // Takes the list by value, so the caller's list stays as it was and the setter gets a whole
    // new list with one entry replaced. The layer must be a valid index.
    template<typename T> static QList<T> with(QList<T> list, int layer, T value)
    {
        list[layer] = value;
        return list;
    }
    // Layer: galvo machining (or type) in PSO mode mode, speed mm/s, pitch µm, kHz.
    void cutting(int layer, double speed, double pitch, double kHz, int mode = 1, int type = 2)
    {
        // The values that decide the case: speed in mm/s over pitch in µm, times 1000, gives Hz,
        // which is held against the laser's kHz times 1000.
        facade()->set_cutTypeIndexT(with(facade()->cutTypeIndexT(), layer, type));
        facade()->set_modleCutPSOT(with(facade()->modleCutPSOT(), layer, mode));
        facade()->set_lineSpeedT(with(facade()->lineSpeedT(), layer, speed));
        facade()->set_dotPitchT(with(facade()->dotPitchT(), layer, pitch));
        facade()->set_repetLaserFreqT(with(facade()->repetLaserFreqT(), layer, kHz));
    }
    // The same for the splitting parameters, which have their own lists; the work type is fixed at
    // 0 here.
    void splitting(int layer, double speed, double pitch, double kHz, int mode = 1)
    {
        facade()->set_ceasmaTypeIndexT(with(facade()->ceasmaTypeIndexT(), layer, 0));
        facade()->set_modleSeasmaPSOT(with(facade()->modleSeasmaPSOT(), layer, mode));
        facade()->set_lineSpeed1T(with(facade()->lineSpeed1T(), layer, speed));
        facade()->set_seasmaDotPitchT(with(facade()->seasmaDotPitchT(), layer, pitch));
        facade()->set_s_repetLaserFreqT(with(facade()->s_repetLaserFreqT(), layer, kHz));
    }

    QStringList questions;
    int answer = KWarning::yesButton;

private:
    QMetaObject::Connection m_answer;
};

// The expected question is put together from these parts and compared whole. The cutting sentence
// brings its own line break, the splitting one has none before the closing question.
const QString cutSentence = QStringLiteral("切割参数PSO频率输出高于激光器基频\n");
const QString splitSentence = QStringLiteral("裂片参数PSO频率输出高于激光器基频");
const QString closing = QStringLiteral("确定应用此参数？");

} // namespace

// Runs the check with one layer and Yes, then with three layers, splitting fitted and No. The
// return value follows the answer, while the question's text shows which layers were found too
// fast.
TEST_F(PsoCheck, asksAboutTheUsedLayersThatFireTooFast)
{
    KMachineSetting::ins()->set_currentMachineType(0);
    addLine(3);
    cutting(3, 100, 2, 40); // 50 000 Hz against 40 000 Hz
    EXPECT_TRUE(facade()->checkFre());
    EXPECT_EQ(questions, QStringList {QStringLiteral("图层3") + cutSentence + closing});

    questions.clear();
    KMachineSetting::ins()->set_existCracks(true);
    addLine(2);
    addLine(5);
    // 80 / 2 gives 40 000 Hz against 40 000 Hz. Only a higher frequency is reported, so layer 3
    // drops out of the question.
    cutting(3, 80, 2, 40); // exactly at the limit now
    // 100 / 1 gives 100 000 Hz, above 50 000 Hz.
    cutting(2, 100, 1, 50);
    // 300 / 3 gives 100 000 Hz, just above 99 000 Hz.
    cutting(5, 300, 3, 99);
    // 10 / 0.1 gives 100 000 Hz against 50 000 Hz, so layer 5 appears in both sentences.
    splitting(5, 10, 0.1, 50);
    answer = KWarning::noButton;
    EXPECT_FALSE(facade()->checkFre());
    // The layers come in ascending order, although the shapes were added for 3, 2 and 5.
    EXPECT_EQ(questions,
              QStringList {QStringLiteral("图层2、5") + cutSentence + QStringLiteral("图层5") + splitSentence + closing});
    // The check saves nothing.
    EXPECT_NE(KProcessParameter::ins()->lineSpeed().at(5), 300);
}

TEST_F(PsoCheck, whatTheCheckPassesAndWhatItLeavesAlone)
{
    struct Case
    {
        const char *what;
        int machineType, mode, type, laserType;
        double speed, pitch, kHz;
        bool asks;
    };
    const Case cases[] = {
        {"an equal frequency passes", 0, 1, 2, 0, 80, 2, 40, false},
        {"laser type 2 is never reported", 0, 1, 2, 2, 100, 2, 40, false},
        // Kept as the machines have it: galvo work types 2-4 are checked with the motor speed and pitch.
        {"galvo drilling", 0, 1, 3, 0, 100, 2, 40, true},
        {"galvo flying drilling", 0, 1, 4, 0, 100, 2, 40, true},
        {"motor machining is not checked", 0, 1, 0, 0, 100, 2, 40, false},
        // Kept: on machine type 2 only PSO is checked, TPWM is not; type 1 never.
        {"type 2 PSO", 2, 2, 2, 0, 100, 2, 40, true},
        {"type 2 TPWM", 2, 1, 2, 0, 100, 2, 40, false},
        {"type 1 TPWM", 1, 1, 2, 0, 100, 2, 40, false},
        {"standard PWM", 0, 0, 2, 0, 100, 2, 40, false},
        // Fault: a pitch of 0 fired without limit (0/0 passed).
        {"pitch 0", 0, 1, 2, 0, 0, 0, 40, true},
        {"negative pitch", 0, 1, 2, 0, 10, -1, 40, true},
    };
    // With one shape on layer 4, no other layer can add to the question.
    addLine(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        questions.clear();
        // Each case sets every value it depends on, because the settings carry over from the case
        // before.
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        facade()->set_laserTypeIndeT(c.laserType);
        cutting(4, c.speed, c.pitch, c.kHz, c.mode, c.type);
        // The answer stays Yes, so the check returns true either way; only the number of questions
        // tells the cases apart.
        EXPECT_TRUE(facade()->checkFre());
        EXPECT_EQ(questions.size(), c.asks ? 1 : 0);
    }
}

// Without shapes there is no used layer, and layer 1 is checked instead: 100 / 2 gives 50 000 Hz
// against 40 000 Hz.
TEST_F(PsoCheck, anEmptyDrawingChecksLayerOne)
{
    KMachineSetting::ins()->set_currentMachineType(0);
    cutting(1, 100, 2, 40);
    EXPECT_TRUE(facade()->checkFre());
    EXPECT_EQ(questions, QStringList {QStringLiteral("图层1") + cutSentence + closing});
}

// The speed for n pulses is frequency times pitch over n. Cutting has 20 kHz × 10 µm = 200 mm/s,
// so n = 3 gives 66.667 and n = 50 gives 4; splitting starts from 50 × 2 = 100. Trailing zeros are
// dropped.
TEST_F(PsoCheck, recommendedSpeedsForOneToFiftyPulses)
{
    cutting(4, 0, 10, 20);
    splitting(4, 0, 2, 50);
    facade()->repetRecoSpeed();
    const QStringList speeds = KLayerParameter::ins()->recommendedSpeed();
    // One text per layer entry; the size is asserted before entry 4 is read.
    ASSERT_EQ(speeds.size(), 17);
    const QString layer4 = speeds.at(4);
    EXPECT_TRUE(layer4.startsWith(QStringLiteral("推荐切割速度(毫米/秒):200/100/66.667/50/40/"))) << qPrintable(layer4);
    EXPECT_TRUE(layer4.endsWith(QStringLiteral("/4.082/4"))) << qPrintable(layer4);
    EXPECT_EQ(layer4.count(QLatin1Char('/')), 1 + 49); // one in the unit
    EXPECT_TRUE(KLayerParameter::ins()->s_recommendedSpeed().at(4).startsWith(
        QStringLiteral("推荐裂片速度(毫米/秒):100/50/33.333/25/")));
}
