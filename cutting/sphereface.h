#pragma once

// The spherical cap of the circle-face settings, which the job follows on a
// curved workpiece.
namespace sphereface {

// Derives the cap from the circle-face settings (start point, area and
// material height of the active table) and stores centre, base radius, sphere
// radius and angle, also into the facade's properties. Settings that give no
// usable sphere (a material height that is not > 0, a start point or area
// that is not finite) store nothing, log a warning and answer false.
bool getRadiusAngle();
// mm: the Z of the face above (x, y) from the cap that getRadiusAngle stored
// last, read as one set; circleFace_StartZ off the cap, on its boundary and
// while no usable cap is stored.
double getRefeltZ(double x, double y);

} // namespace sphereface
