#pragma once

class KCamera;

// The camera family of a camera type (0 Hikvision, 1 Imaging Source,
// 2 Daheng) for frames of width x height; null, with a warning, for any other
// type. The caller owns the object.
KCamera *createCameraOfType(int type, int width, int height);
