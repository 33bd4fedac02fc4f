#pragma once

#include <QString>

// Model files live in the vision folder beside the executable, reached from
// the working folder as "../vision". A model's name becomes a file name there,
// and names come from the operator and from stores written outside the
// program, so every path built from a name goes through here.
namespace modelfiles {

// The vision folder: the working folder's "../vision", absolute and cleaned.
QString visionFolder();

// Empty when name can stand as one file name in a folder; otherwise the
// reason: empty, a path separator ('/' or '\\'), "..", a drive letter (':')
// or a NUL character.
QString fileNameProblem(const QString &name);

// The cleaned absolute path of name inside folder; empty when the name has a
// problem above or its cleaned path does not lie directly inside the folder.
QString fileInFolder(const QString &folder, const QString &name);

// fileInFolder of the vision folder.
QString modelFile(const QString &name);

} // namespace modelfiles
