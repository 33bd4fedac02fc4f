// The parameter blocks in the INI file: one table of keys per block drives
// both the reading and the writing.
#include "otvparams.h"

#include "inifile.h"
#include "numtext.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace NS_ORV_OTV2 {

namespace {

// Says what readSection and writeSection copy at a field's offset: Int an int32_t, Double a
// double, Text a character array. The compiler does not compare the kind with the member, so a
// wrong one touches the wrong bytes.
enum class Kind { Int, Double, Text };

// Ties an INI key to a member by its byte offset from the start of the record, so one loop can
// serve the different block types.
struct Field
{
    const char *key;
    size_t offset;
    Kind kind;
};

// A text member needs room for kTextMax + 1 bytes, as readSection may put the closing zero at
// index 260.
constexpr size_t kTextMax = 260; // characters of a correction file name

// The preprocessor makes the key from the member's own name. Renaming a member therefore renames
// its key, and values stored under the old key are no longer found. offsetof is only certain for
// standard-layout types.
#define OTV_INT(T, f)                                                                                        \
    Field                                                                                                    \
    {                                                                                                        \
#f, offsetof(T, f), Kind::Int                                                                        \
    }
#define OTV_DBL(T, f)                                                                                        \
    Field                                                                                                    \
    {                                                                                                        \
#f, offsetof(T, f), Kind::Double                                                                     \
    }
#define OTV_TXT(T, f)                                                                                        \
    Field                                                                                                    \
    {                                                                                                        \
#f, offsetof(T, f), Kind::Text                                                                       \
    }

// Row order sets the order of reading and writing; matching goes by key. A new member takes part
// in loading and saving once it has a row here.
const std::vector<Field> skarvelFields = {
    OTV_INT(TSkarvelPara, nWorkMode),        OTV_DBL(TSkarvelPara, fBlockSizeX),
    OTV_DBL(TSkarvelPara, fBlockSizeY),      OTV_DBL(TSkarvelPara, fScannerSizeX),
    OTV_DBL(TSkarvelPara, fScannerSizeY),    OTV_DBL(TSkarvelPara, fFlyJumpDesVel),
    OTV_DBL(TSkarvelPara, fFlyProcDesVel),   OTV_DBL(TSkarvelPara, fFlyMaxInterpAcc),
    OTV_DBL(TSkarvelPara, fFillDist),        OTV_DBL(TSkarvelPara, fFillAngle),
    OTV_INT(TSkarvelPara, nFillAngleType),   OTV_DBL(TSkarvelPara, fCompensate),
    OTV_INT(TSkarvelPara, nLaserType),       OTV_DBL(TSkarvelPara, fFlyStartPosX),
    OTV_DBL(TSkarvelPara, fFlyStartPosY),    OTV_INT(TSkarvelPara, nGalvoFollowTimeUs),
    OTV_INT(TSkarvelPara, bWriteDebugData),  OTV_DBL(TSkarvelPara, fXYRatio),
    OTV_DBL(TSkarvelPara, fClusterDistance),
};

const std::vector<Field> deviceFields = {
    OTV_DBL(TDevicePara, fMaxBlockWidth),   OTV_DBL(TDevicePara, fMaxBlockHeight),
    OTV_DBL(TDevicePara, fAxisScaleX),      OTV_DBL(TDevicePara, fAxisScaleY),
    OTV_DBL(TDevicePara, fAxisScaleZ),      OTV_DBL(TDevicePara, fHeadHeight),
    OTV_DBL(TDevicePara, fLinearTransM11),  OTV_DBL(TDevicePara, fLinearTransM12),
    OTV_DBL(TDevicePara, fLinearTransM21),  OTV_DBL(TDevicePara, fLinearTransM22),
    OTV_DBL(TDevicePara, fLinearTransXO),   OTV_DBL(TDevicePara, fLinearTransYO),
    OTV_DBL(TDevicePara, f2LinearTransM11), OTV_DBL(TDevicePara, f2LinearTransM12),
    OTV_DBL(TDevicePara, f2LinearTransM21), OTV_DBL(TDevicePara, f2LinearTransM22),
    OTV_DBL(TDevicePara, f2LinearTransXO),  OTV_DBL(TDevicePara, f2LinearTransYO),
    OTV_INT(TDevicePara, nCaliFactor),      OTV_TXT(TDevicePara, szCorFile),
    OTV_TXT(TDevicePara, szCorFile2),       OTV_DBL(TDevicePara, fInPosTol),
};

// Serves each layer in turn: the offsets count from the start of one TLayerPara, and layerSections
// adds the layer's own position.
const std::vector<Field> layerFields = {
    OTV_DBL(TLayerPara, fPower),         OTV_INT(TLayerPara, nFreq),
    OTV_DBL(TLayerPara, fMarkSpeed),     OTV_INT(TLayerPara, nRepeatCnt),
    OTV_INT(TLayerPara, nTurnCnt),       OTV_INT(TLayerPara, nMarkDelay),
    OTV_DBL(TLayerPara, fJumpSpeed),     OTV_INT(TLayerPara, nJumpDelay),
    OTV_INT(TLayerPara, nPolygonDelay),  OTV_INT(TLayerPara, nLaserOnDelay),
    OTV_INT(TLayerPara, nLaserOffDelay),
};

#undef OTV_INT
#undef OTV_DBL
#undef OTV_TXT

// A missing, empty or unreadable value leaves its field as it was.
void readSection(const CIniFile &ini, const std::string &section, const std::vector<Field> &fields,
                 unsigned char *block)
{
    for (const Field &field : fields) {
        // The empty default makes a missing key look like an empty value, so one test covers both.
        const std::string text = ini.GetString(section, field.key, std::string());
        if (text.empty())
            continue;
        unsigned char *at = block + field.offset;
        const char *begin = text.data();
        const char *end = begin + text.size();
        if (field.kind == Kind::Int) {
            int32_t value;
            // Parses into a local first, so that text the parser refuses cannot touch the member.
            // memcpy then writes through the byte pointer without breaking aliasing or alignment
            // rules.
            if (ParseInt32C(begin, end, value))
                std::memcpy(at, &value, sizeof value);
        } else if (field.kind == Kind::Double) {
            // Numbers pass through float in both directions, so about seven significant digits
            // survive: 0.1 in the file becomes roughly 0.1000000015 in the double.
            float value;
            if (ParseFloatC(begin, end, value)) {
                const double wide = value;
                std::memcpy(at, &wide, sizeof wide);
            }
        } else {
            // Longer text is cut: 300 characters give a length of 260, and the zero goes to
            // at[260].
            const size_t length = text.size() < kTextMax ? text.size() : kTextMax;
            std::memcpy(at, begin, length);
            at[length] = '\0';
        }
    }
}

// The mirror of readSection: sets each key of the table, whether or not the file had it before.
void writeSection(CIniFile &ini, const std::string &section, const std::vector<Field> &fields,
                  const unsigned char *block)
{
    for (const Field &field : fields) {
        const unsigned char *at = block + field.offset;
        if (field.kind == Kind::Int) {
            int32_t value;
            std::memcpy(&value, at, sizeof value);
            ini.SetInt(section, field.key, value);
        } else if (field.kind == Kind::Double) {
            double value;
            std::memcpy(&value, at, sizeof value);
            ini.SetFloat(section, field.key, float(value));
        } else {
            const char *text = reinterpret_cast<const char *>(at);
            // strnlen bounds the scan, so a text without a closing zero is read for kTextMax
            // characters at most.
            ini.SetString(section, field.key, std::string(text, strnlen(text, kTextMax)));
        }
    }
}

// One INI section and the record it describes. fields points at one of the static tables above and
// is not owned.
struct SectionRef
{
    std::string name;
    const std::vector<Field> *fields;
    size_t offset; // of the section's record in the block
};

std::vector<SectionRef> layerSections()
{
    std::vector<SectionRef> sections;
    for (int k = 0; k < TLayersPara::kLayerCount; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Layer%02d", k + 1);
        // Section names count from 1 and records from 0: k = 2 gives Layer03 at the offset of
        // aLayer plus two TLayerPara sizes.
        sections.push_back({name, &layerFields, offsetof(TLayersPara, aLayer) + k * sizeof(TLayerPara)});
    }
    return sections;
}

// block must be of the type that the sections' offsets were taken from; the void pointer hides a
// mismatch. True means that the file was loaded, not that a key was found in it.
bool loadBlock(const char *path, const std::vector<SectionRef> &sections, void *block)
{
    if (!path)
        return false;
    // Out of memory is the only exception here; it must not reach the host.
    try {
        CIniFile ini;
        if (!ini.Load(path))
            return false;
        for (const SectionRef &s : sections)
            readSection(ini, s.name, *s.fields, static_cast<unsigned char *>(block) + s.offset);
        return true;
    } catch (...) {
        // Fields read before the exception keep their new values, so false does not mean an
        // unchanged block.
        return false;
    }
}

// Keeps what the file holds beyond the block's own keys.
bool saveBlock(const char *path, const std::vector<SectionRef> &sections, const void *block)
{
    if (!path)
        return false;
    try {
        CIniFile ini;
        // A missing file starts empty; one that exists but cannot be read is
        // not replaced, or its other sections would be lost.
        if (!ini.Load(path) && ::access(path, F_OK) == 0)
            return false;
        for (const SectionRef &s : sections)
            writeSection(ini, s.name, *s.fields, static_cast<const unsigned char *>(block) + s.offset);
        return ini.SaveAs(path);
    } catch (...) {
        return false;
    }
}

} // namespace

bool TSkarvelPara::LoadFromIni(const char *path)
{
    // The block is a single record, so its one section starts at offset 0 of the object.
    return loadBlock(path, {{"SkarvelPara", &skarvelFields, 0}}, this);
}

bool TSkarvelPara::SaveToIni(const char *path) const
{
    return saveBlock(path, {{"SkarvelPara", &skarvelFields, 0}}, this);
}

bool TDevicePara::LoadFromIni(const char *path)
{
    return loadBlock(path, {{"DevicePara", &deviceFields, 0}}, this);
}

bool TDevicePara::SaveToIni(const char *path) const
{
    return saveBlock(path, {{"DevicePara", &deviceFields, 0}}, this);
}

bool TLayersPara::LoadFromIni(const char *path)
{
    // Each layer has a section of its own; a layer whose section is missing from the file keeps
    // its values.
    return loadBlock(path, layerSections(), this);
}

bool TLayersPara::SaveToIni(const char *path) const
{
    return saveBlock(path, layerSections(), this);
}

} // namespace NS_ORV_OTV2
