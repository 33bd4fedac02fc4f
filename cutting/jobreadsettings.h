#pragma once

// The settings a running job reads again after its start, at its next mark or
// group: the recognition of the marks, the search around a mark, the models,
// the locator's and the line finder's parameters, and the two switches that
// say whether a mark job positions its groups. While a job runs or its thread
// still closes, their controls are greyed out and their facade entries
// (KAddNewFunction::setJobSetting, runJobSetting) refuse with
// "<加工中|加工停止中>，<what>被拒绝". The properties' own setters stay free:
// the job's mark flows write the recognition type themselves.
//
// An identification reads some of them at every mark too: the zero and the
// drawing's place (where a mark is looked for and where the job cuts), the
// marks themselves, and the camera's offsets and pixel ratio. Their controls
// also wait for an identification (the vision dialog's, or a job's) and for
// the exchange table's automation, whose cuts read them; their entries refuse
// with "<加工中|加工停止中|自动识别中|交换台运行中>，<what>被拒绝". The dispatcher's
// own slots stay free: the identification and the docking call them.
//
// Settings read once at the job's start, page copies that reach their owner
// only by a save that already waits for the machine, and the count's "清零"
// are not here. Nor are the camera's "打开", "关闭", "重新连接", its picture
// settings and lights: they change the picture, not what is measured in it.

namespace jobreads {

enum class Kind {
    Property, // the entry writes the owner's property of that name
    Action, // the entry calls the owner's slot of that name
};

// Who reads a setting while running.
enum class Reader {
    Job, // a running job, at its next mark or group
    Identification, // an identification at every mark, and so a job and the automation too
};

struct Setting
{
    const char *owner; // the service's name in QML
    const char *name; // its property or slot
    Kind kind;
    const char *what; // the operator's word for it in the refusal
    const char *document; // the QML document that shows the control
    const char *control; // the control's objectName there
    Reader reader = Reader::Job;
};

inline constexpr Setting settings[] = {
    // The vision dialog.
    {"visionView", "cameraIndex", Kind::Property, "相机", "VisionDialog.qml", "visionCameraList"},
    {"visionView", "typeIndex", Kind::Property, "识别类型", "VisionDialog.qml", "visionTypeList"},
    {"visionView", "refreshIndex", Kind::Property, "取图识别", "VisionDialog.qml", "visionRefresh"},
    {"visionView", "byHexsight", Kind::Property, "识别方式", "VisionDialog.qml", "visionEngine"},
    {"visionView", "useAutoResult", Kind::Property, "应用自动结果", "VisionDialog.qml", "visionUseAutoResult"},
    {"visionView", "useLengthSearch", Kind::Property, "九宫格搜索", "VisionDialog.qml", "visionLengthSearch"},
    {"visionView", "searchLength", Kind::Property, "九宫格步距", "VisionDialog.qml", "visionSearchLength:field"},
    {"visionView", "useMuiltModel", Kind::Property, "启用绑定模型", "VisionDialog.qml", "visionModelPerMark"},
    {"visionView", "tolerance", Kind::Property, "容差 %", "VisionDialog.qml", "visionTolerance:field"},
    {"visionView", "cmRadius", Kind::Property, "Mark半径/直径", "VisionDialog.qml", "visionMarkRadius:field"},
    {"visionView", "openTestFile", Kind::Action, "测试图片", "VisionDialog.qml", "visionTestImage"},
    {"visionView", "genNormal", Kind::Action, "标准模型", "VisionDialog.qml", "visionStandardModel"},
    {"visionView", "createModel", Kind::Action, "生成模型", "VisionDialog.qml", "visionCreateModel"},
    {"contourView", "currentName", Kind::Property, "模型", "VisionDialog.qml", "visionModelList"},
    {"contourView", "removeModel", Kind::Action, "删除模型", "VisionDialog.qml", "visionModelRemove"},
    // The first mark's row; every row's box is alike.
    {"addNewFunction", "setCurrentModelN", Kind::Action, "绑定模型", "VisionDialog.qml", "visionMarkModel:0"},
    // The main panel.
    {"userSetting", "autoLocate", Kind::Property, "加工前自动定位", "MainRight.qml", "autoLocate"},
    // The locator's and the line finder's parameters ("定位参数").
    {"visionView", "locatorLevel", Kind::Property, "定位等级", "HSParaSet.qml", "field_locatorLevel"},
    {"visionView", "recognizeLevel", Kind::Property, "识别等级", "HSParaSet.qml", "field_recognizeLevel"},
    {"visionView", "polarityIndex", Kind::Property, "极性", "HSParaSet.qml", "choice_polarityIndex"},
    {"visionView", "enableFixAngle", Kind::Property, "固定角度", "HSParaSet.qml", "check_enableFixAngle"},
    {"visionView", "userAngle", Kind::Property, "角度", "HSParaSet.qml", "field_userAngle"},
    {"visionView", "hsMinAngle", Kind::Property, "最小角度", "HSParaSet.qml", "field_hsMinAngle"},
    {"visionView", "hsMaxAngle", Kind::Property, "最大角度", "HSParaSet.qml", "field_hsMaxAngle"},
    {"visionView", "enableScaleFactor", Kind::Property, "固定缩放", "HSParaSet.qml", "check_enableScaleFactor"},
    {"visionView", "userScaleFactor", Kind::Property, "缩放", "HSParaSet.qml", "field_userScaleFactor"},
    {"visionView", "hsMinscaleRatio", Kind::Property, "最小缩放", "HSParaSet.qml", "field_hsMinscaleRatio"},
    {"visionView", "hsMaxscaleRatio", Kind::Property, "最大缩放", "HSParaSet.qml", "field_hsMaxscaleRatio"},
    {"visionView", "subSampleLevel", Kind::Property, "采样等级", "HSParaSet.qml", "field_subSampleLevel"},
    {"visionView", "maxAngleDeviation", Kind::Property, "角度偏差", "HSParaSet.qml", "field_maxAngleDeviation"},
    {"visionView", "finderPolarMode", Kind::Property, "边缘极性", "HSParaSet.qml", "choice_finderPolarMode"},
    {"visionView", "finderSearchMode", Kind::Property, "搜索方式", "HSParaSet.qml", "choice_finderSearchMode"},
    {"visionView", "finderContrastThresMode", Kind::Property, "对比度阈值", "HSParaSet.qml",
     "choice_finderContrastThresMode"},
    {"visionView", "applyHsParas", Kind::Action, "应用", "HSParaSet.qml", "applyHsParas"},
    // What an identification reads at every mark. Rows sharing a slot are
    // found by their word: the entries name them so.
    {"actionDispatch", "setRelativeZero", Kind::Action, "设置零点", "MainRight.qml", "cmd:设置零点",
     Reader::Identification},
    {"actionDispatch", "setRelativeZero", Kind::Action, "相机为零点", "VisionDialog.qml", "visionCameraZero",
     Reader::Identification},
    {"actionDispatch", "setRelativeZero", Kind::Action, "这里为零点", "MainView.qml", "menu:这里为零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "中心移到零点", "MainView.qml", "menu:中心移到零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "左上移到零点", "MainView.qml", "menu:左上移到零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "左下移到零点", "MainView.qml", "menu:左下移到零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "右上移到零点", "MainView.qml", "menu:右上移到零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "右下移到零点", "MainView.qml", "menu:右下移到零点",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "移到平台中央", "MainView.qml", "menu:移到平台中央",
     Reader::Identification},
    {"actionDispatch", "setAbsoluteDocked", Kind::Action, "中心移到当前", "MainView.qml", "menu:中心移到当前",
     Reader::Identification},
    {"actionDispatch", "setRelativeDocked", Kind::Action, "停靠", "CraftDockedDialog.qml", "confirm",
     Reader::Identification},
    {"actionDispatch", "clearMarker", Kind::Action, "重置Mark", "MainRight.qml", "cmd:重置Mark",
     Reader::Identification},
    // The page's offsets and pixel ratio reach the view by this save.
    {"addNewFunction", "saveSetUp", Kind::Action, "保存参数", "VisionDialog.qml", "visionSavePage",
     Reader::Identification},
};

inline bool same(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The row whose word is key, else the first whose name is key; null for none.
inline const Setting *find(const char *key)
{
    for (const Setting &s : settings)
        if (same(s.what, key))
            return &s;
    for (const Setting &s : settings)
        if (same(s.name, key))
            return &s;
    return nullptr;
}

} // namespace jobreads
