#pragma once

// A job of the job controller or the exchange-table automation runs.
bool machineRuns();

// The operator's card console (both cards) may send: a user with permission
// while the operator's interlock finds the machine free. The console bypasses the emergency-stop gate, so this
// is all that stands between a typed text and the card.
bool consoleAllowed();
