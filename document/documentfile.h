#pragma once

// Opening and saving the drawing of the document by the file's extension:
// ".zkc" document files and ".dxf" drawings, either case. A file is read
// aside completely first: only a file that was read replaces the drawing,
// the layer names, the cutting setting fileUrl and (for ".zkc") the process
// parameters and job options. Saving replaces the file in one step, so a
// failed save leaves the previous file whole. The outcome reaches the
// operator through the log: "打开文件失败", "保存成功", "保存文件失败".

#include "document/kentity.h"

#include <QString>

// True when the drawing was replaced.
bool openDocument(const QString &path);
// True when the file was written; otherwise *why, when given, says why for
// the operator (a name without ".zkc" or ".dxf", a file or folder that cannot
// be written, a write cut short).
bool saveDocument(const QString &path, QString *why = nullptr);
// Reads only the entities of a ".zkc" or ".dxf" file into *entities, in
// the file's order, touching neither the drawing nor any setting (DXF layer
// names join the drawing's layer table). False, logged as "打开文件失败",
// when the file could not be read; *entities is then left alone.
bool readDocumentEntities(const QString &path, KEntityList *entities);
