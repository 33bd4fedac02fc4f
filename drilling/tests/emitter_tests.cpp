/*
 * Checks the texts the fly engine puts into the scanner packet for drills and fill elements, and
 * the time it computes for the same work. The emit calls take a pointer to seconds: null sends
 * texts, while a non-null pointer receives the time and leaves the packet alone. Both ways move
 * fScanX and fScanY, the position the next move is measured from, so a second run starts where the
 * first ended unless the test sets the position again.
 */
#include "flyfixture.h"

#include <cmath>
#include <cstdio>

using namespace NS_ORV_OTV2;

namespace {

class EmitterTest : public FlyCard
{
protected:
    void SetUp() override
    {
        FlyCard::SetUp();
        engine.SetInitPara(jobPara());
        // Copied by value, so it must follow SetInitPara; changing engine.para later does not
        // change this layer.
        layer = engine.para.tLayers.aLayer[0];
    }
    std::vector<std::string> texts() const { return packetTexts(*engine.scanner); }

    // gtest builds a new fixture object for each test, so the scan position does not carry over
    // between tests.
    CFlyEngine engine;
    TLayerPara layer;
};

// The meaning of w1 to w5 depends on the kind: kind 0 takes a velocity in w1, kind 1 an end point
// in w1 and w2.
TFillElement element(int kind, float w1 = 0, float w2 = 0, float w3 = 0, float w4 = 0, float w5 = 0)
{
    return {kind, w1, w2, w3, w4, w5};
}

TEST_F(EmitterTest, DrillOfTwoPoints)
{
    shared_ptr<CDrill> drill = lineDrill(0, 0, 1, 0);
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, nullptr), 1);
    EXPECT_EQ(texts(), (std::vector<std::string> {"G06D2000.000", "G01X0.000Y0.000", "G04D200", "G06D500.000",
                                                  "G12X25Y25", "M1D10", "G01X1.000Y0.000", "M2D20", "G04D100"}));
    EXPECT_EQ(engine.fScanX, 1);

    // The same drill timed from (3, 4): jump, laser on, mark, laser off.
    engine.fScanX = 3;
    engine.fScanY = 4;
    double seconds = 0;
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, &seconds), 1);
    // From (3, 4) to (0, 0) is 5 mm at 2000 mm/s, then come 200 us of delay, 10 us for laser on, 1
    // mm at 500 mm/s, 10 us for laser off and the last 100 us.
    EXPECT_NEAR(seconds, 5.0 / 2000 + 200e-6 + 1e-5 + 1.0 / 500 + 1e-5 + 100e-6, 1e-12);
    EXPECT_EQ(engine.fScanX, 1);
}

TEST_F(EmitterTest, DrillOfOnePoint)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(1, 1, 0, 0, 0);
    // One point leaves nothing to mark: emitting fails before any text is sent, yet timing the
    // same drill succeeds with 0 seconds.
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, nullptr), 0);
    EXPECT_TRUE(texts().empty());
    double seconds = 0;
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, &seconds), 1);
    EXPECT_EQ(seconds, 0);
}

TEST_F(EmitterTest, ArcsOfADrillAndTheUserTransform)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(1, 0, 0, 0, 0);
    drill->AddElem(-1, 0, 2, 0, 0); // half a turn counter-clockwise
    engine.bUserTrans = true;
    engine.aUserTrans[4] = 10; // shifted by (10, 0)
    double seconds = 0;
    engine.emitDrillPath(*drill, layer, &seconds);
    // The shift makes the jump from (0, 0) 11 mm long but leaves the arc's length alone: half a
    // turn at radius 1 is pi mm.
    EXPECT_NEAR(seconds, 11.0 / 2000 + 200e-6 + 1e-5 + M_PI / 500 + 1e-5 + 100e-6, 1e-9);
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, nullptr), 1);
    EXPECT_EQ(texts()[1], "G01X11.000Y0.000");
    EXPECT_EQ(texts()[6], "G03X9.000Y0.000I-1.000J0.000");
}

TEST_F(EmitterTest, ElementKinds)
{
    TFillElemList list;
    // The delay of 0 and the unknown kind 42 send nothing and kind 7 sends two texts, so eight
    // elements give seven texts.
    list.vElems = {element(6, 0), element(6, 15), element(7, 20000, 100), element(8, 3), element(9, 4),
                   element(0, 250), element(1, 2, 0), element(42, 1)};
    engine.fScanX = 10;
    engine.fScanY = 10;
    EXPECT_EQ(engine.emitElements(list, 10, 10, layer, nullptr, nullptr), 1);
    EXPECT_EQ(texts(), (std::vector<std::string> {"G04D15", "G12X50Y0", "M6D255", "M1D3", "M2D4", "G06D250.000",
                                                  "G01X12.000Y10.000"}));
    double seconds = 0;
    engine.fScanX = 10;
    engine.emitElements(list, 10, 10, layer, nullptr, &seconds);
    // The 2 mm mark runs at the 250 mm/s set by the kind 0 element before it, not at the layer's
    // 500.
    EXPECT_NEAR(seconds, 15e-6 + 2e-5 + 1e-5 + 1e-5 + 2.0 / 250, 1e-12);
}

TEST_F(EmitterTest, SpiralFromOneToThree)
{
    TFillElemList list;
    list.vElems = {element(4, 1, 1, 3, 0)};
    engine.fScanX = 5;
    engine.fScanY = 5;
    double seconds = 0;
    engine.emitElements(list, 5, 5, layer, nullptr, &seconds);
    // 1 mm from the centre out to radius 1, then 4 pi radians at a mean radius of 2, all at 500
    // mm/s.
    EXPECT_NEAR(seconds, (1 + 2 * 4 * M_PI) / 500, 1e-9); // four pi swept
    engine.fScanX = 5;
    engine.fScanY = 5;
    list.vElems[0].fW5 = 0;
    // The closing flag is the first byte of fW5, not its float value, so the float is zeroed
    // before that byte is set.
    reinterpret_cast<unsigned char *>(&list.vElems[0].fW5)[0] = 1; // close with a full circle
    EXPECT_EQ(engine.emitElements(list, 5, 5, layer, nullptr, nullptr), 1);
    ASSERT_EQ(texts().size(), 3u);
    EXPECT_EQ(texts()[0], "G01X6.000Y5.000");
    EXPECT_EQ(texts()[1], "G16X1.000Y1.000Z3.000I5.000J5.000S0.000D1");
    EXPECT_EQ(texts()[2].substr(0, 15), "G02X8.000Y5.000"); // ends on the start angle, three out
}

// A turned pattern keeps its arcs: the centre turns with the end point.
TEST_F(EmitterTest, RotatedArcKeepsItsCentre)
{
    TFillElemList list;
    list.vElems = {element(1, 1, 0), element(3, -1, 0, 0, 0)};
    const double angle = M_PI / 2;
    engine.fScanX = 0;
    engine.fScanY = 0;
    EXPECT_EQ(engine.emitElements(list, 0, 0, layer, &angle, nullptr), 1);
    double x0, y0, x, y, i, j;
    ASSERT_EQ(std::sscanf(texts()[0].c_str(), "G01X%lfY%lf", &x0, &y0), 2);
    ASSERT_EQ(std::sscanf(texts()[1].c_str(), "G03X%lfY%lfI%lfJ%lf", &x, &y, &i, &j), 4);
    EXPECT_NEAR(x0, 0, 1e-3);
    EXPECT_NEAR(y0, 1, 1e-3);
    EXPECT_NEAR(x, 0, 1e-3);
    EXPECT_NEAR(y, -1, 1e-3);
    EXPECT_NEAR(x0 + i, 0, 1e-3); // the centre stays at the placement point
    EXPECT_NEAR(y0 + j, 0, 1e-3);
}

TEST_F(EmitterTest, PatternOfADrillAndItsTime)
{
    shared_ptr<CDrill> drill = lineDrill(0, 0, 4, 2);
    drill->nFillKind = 1;
    drill->spFillElems.reset(new TFillElemList);
    drill->spFillElems->vElems = {element(1, 1, 0)};
    drill->spFillElems->fEndX = 1;
    EXPECT_EQ(engine.emitDrillPattern(*drill, layer, nullptr), 1);
    EXPECT_EQ(texts(), (std::vector<std::string> {"G01X3.000Y1.000"})); // placed at the box centre (2, 1)

    TSkarvelPara skarvel;
    skarvel.fFillDist = 0.5;
    engine.fScanX = 7;
    // The only mark ends at (1, 0), where fEndX also lies, and adds the leading 0; the fill
    // distance of 0.5 mm is charged at the jump speed. The call leaves fScanX at 7.
    EXPECT_NEAR(engine.patternTime(*drill->spFillElems, layer, skarvel), 0 + 0.5 / 2000 + 0.0005, 1e-12);
    EXPECT_EQ(engine.fScanX, 7);

    drill->spFillElems.reset();
    EXPECT_THROW(engine.emitDrillPattern(*drill, layer, nullptr), std::runtime_error);
}

TEST_F(EmitterTest, RefusedTextFailsTheElement)
{
    engine.scanner->SetStopTest([] { return true; });
    mccsim_fault_packet_reply(1, "[ERR]", -1);
    ASSERT_EQ(engine.scanner->beginProgram(), 1);
    // A nearly full packet makes the drill's texts run into the refused reply; in an emptier one
    // they would merely collect.
    while (engine.scanner->Packet().size() < 1450)
        engine.scanner->sendText("G04D1");
    shared_ptr<CDrill> drill = lineDrill(0, 0, 1, 0);
    EXPECT_EQ(engine.emitDrillPath(*drill, layer, nullptr), 0);
    EXPECT_EQ(engine.fScanX, 0); // the position stays where the refused jump began
}

} // namespace
