/*
 * Configures a locator and a line finder as a pair, the locator's output view and scene names
 * being the finder's inputs. Neither function runs a tool. The locator's database and input image
 * are left to the caller, while setUpFinder sets both for the finder.
 */
#include "vision/hexsight/linefindingsetup.h"

namespace linefindingsetup {

void setUpLocator(HSLocator &l)
{
    l.SetOutputModelView("Model");
    l.SetOutputModelEnabled(true);
    l.SetOutputInstanceScene("Instance Scene");
    l.SetOutputInstanceSceneView("Locator");
    l.SetOutputInstanceSceneEnabled(true);
    l.SetUnitsLength(2);
    l.SetUnitsOrientation(1);
    l.SetToolUseEntireImage(true);
    l.SetCoordinateSystem(1);
    // Scale is pinned to the nominal 1, whereas rotation has its nominal value off so that the
    // range of -180 to 180 applies.
    l.SetNominalScaleFactorEnabled(true);
    l.SetNominalScaleFactor(1);
    l.SetNominalRotationEnabled(false);
    l.SetMinimumRotation(-180);
    l.SetMaximumRotation(180);
    l.SetMaximumInstanceCountEnabled(true);
    l.SetMaximumInstanceCount(1);
    l.SetUseDefaultConformityTolerance(true);
    l.SetConformityToleranceRangeEnabled(true);
    l.SetMinimumRequiredFeatures(100);
    l.SetMinimumModelPercentage(80);
}

void setUpFinder(HSLineFinder &f, HSDatabase &database, const char *view, double minimumLinePercentage, int polarity)
{
    f.SetDatabase(database.GetHandle(), 0);
    f.SetInputImage("GrayImage");
    f.SetInputGreyScaleImage("GrayImage");
    f.SetInputView(view);
    f.SetInputGreyScaleView(view);
    // This must equal the name the caller gives its model in AddModel; the capitalised name below
    // is the view that holds it.
    f.SetInputModelScene("model");
    f.SetInputModelView("Model");
    f.SetInputInstanceScene("Instance Scene");
    f.SetInputInstanceView("Locator");
    f.SetOutputEntity("Line1");
    f.SetOutputEntityView("Finder");
    f.SetOutputEntityEnabled(true);
    f.SetModelTransformEnabled(true);
    f.SetInstanceSelectionEnabled(true);
    f.SetUnitsLength(2);
    f.SetUnitsOrientation(1);
    f.SetCoordinateSystem(1);
    f.SetSubsamplingLevel(1);
    f.SetMinimumLinePercentage(minimumLinePercentage);
    f.SetMaximumAngleDeviation(5);
    f.SetUseDefaultConformityTolerance(true);
    f.SetPolarityMode(polarity);
    f.SetSearchMode(1);
    f.SetContrastThresholdMode(1);
}

} // namespace linefindingsetup
