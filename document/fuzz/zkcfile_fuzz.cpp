// Any bytes as the content of a ".zkc" document file: the reader either
// refuses them whole or builds entities that write back to a file which
// reads again to as many entities.
#include "document/zkcfile.h"
#include "fuzz/fuzzsupport.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    // Text records lay out glyphs, which needs the font database of a GUI application.
    static int argc = 1;
    static char name[] = "zkcfile";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    KDocumentFileContent content;
    // No folder of pictures: image paths from the input resolve nowhere useful.
    if (decodeDocument(bytes, QStringLiteral("/nonexistent"), content) != KDocumentFileStatus::Ok) {
        fuzzCheck(content.entities.isEmpty());
        return 0;
    }
    for (int i = 0; i < content.entities.size(); ++i)
        fuzzCheck(content.entities[i]->cutOrder == i + 1);
    KDocumentFileContent again;
    fuzzCheck(decodeDocument(encodeDocument(content.entities, content.processParameter, content.extends),
                         QStringLiteral("/nonexistent"), again) == KDocumentFileStatus::Ok);
    fuzzCheck(again.entities.size() == content.entities.size());
    return 0;
}
