#pragma once

#include <QString>

// The emergency-stop gate of the motion cards. While the job controller's
// stopFlag is set, every sender of card text (both motion managers, the
// flying device, the height controller) asks it before sending an on-line
// command and sends nothing when it refuses; program lines are refused whole.
//
// Refused: what enables, moves or fires: "a"; any text holding "J/" or "j/";
// motor commands "#n..." other than kills ("k", "kll"), stops ("JS"),
// definitions ("->"), queries ("MI", "P", "V"), zeroing ("HMZ") and analog
// outputs, of which "#3D" and "#4D" above 0 are refused too; "R"; "plb start";
// "SPWM OPEN", "SPWM2 OPEN", "FLC PA,1"; "M40=1", "M43=1"; packets "$nnnn|";
// and program text (G-code, M-code elements) other than laser off (M2, M4) and
// dwells (G04). Passed: everything else (kills,
// "close buffer", "RE", laser off, output words, variables, queries).
// The text is read as the card reads it: blanks around it ignored, letters in
// either case.
bool estopRefuses(const QString &command);

// The gate's verdict for one on-line command: true when it may be sent now,
// that is unless stopFlag is set and the gate refuses it.
bool estopAllows(const QString &command);

// A command that moves an axis or fires a laser, as the doors
// (JobControl::door) see it: what the gate refuses, less the motors'
// enabling ("a", "J/"), which moves nothing by itself.
bool movesOrFires(const QString &command);
