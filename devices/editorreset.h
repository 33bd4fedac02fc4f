#pragma once

// The editor ends its interactive operation, as after a job (its dispatcher's
// notifyReset). Defined by the editor's dispatcher.
void resetEditorOperation();
