#pragma once

// What a laser set-up reached. Refused: its values give no finite pulse line,
// nothing was sent. CardOnly: the card's pulse line went out, but the serial
// laser's port is closed, so the laser still holds its last values.
enum class LaserSetupResult { Refused, CardOnly, Sent };
