#pragma once
// The numbers of the window's controls and commands. Buttons, menu items and
// keys name a command by these numbers; the layout binds buttons by them.
// Other windows may add commands of their own with numbers outside these.
namespace zr::app {

// Control and command numbers of the window.
namespace id {
constexpr int kOpen = 32786;
constexpr int kStop = 1001;
constexpr int kPause = 1002;
constexpr int kSave = 1003;
constexpr int kSnapshot = 1004;
constexpr int kSlow = 1095;
constexpr int kFast = 1096;
constexpr int kSetting = 1014;
constexpr int kExit = 1011;
constexpr int kMin = 1015;
constexpr int kProgress = 1010;
constexpr int kGrid = 1033;
constexpr int kList = 1034;
constexpr int kSeekSlider = 1088;
constexpr int kVolumeSlider = 1090;
constexpr int kDelete = 1112;
constexpr int kUnlock = 1113;
constexpr int kGSensor = 1114;
constexpr int kMap = 1115;
constexpr int kViewLarge = 1116;
constexpr int kViewMedium = 1117;
constexpr int kViewSmall = 1118;
constexpr int kSpeedKmh = 1119;
constexpr int kSpeedMph = 1120;
constexpr int kRepair = 1121;
constexpr int kMapDock = 1122;
constexpr int kGSensorDock = 1123;
constexpr int kKml = 1124;
constexpr int kRotation = 1125;
constexpr int kRepeat = 1126;
constexpr int kColour = 1127;
// Dialog number of the G-sensor graph in msg::kDockToggle.
constexpr int kGSensorDialog = 183;
// Context menu commands.
constexpr int kMenuPause = 32860;
constexpr int kMenuStop = 32861;
constexpr int kMenuOpen = 32862;
constexpr int kMenuSnapshot = 32863;
constexpr int kMenuFast = 32864;
constexpr int kMenuSlow = 32865;
constexpr int kMenuToolbox = 32866;
constexpr int kMenuMap = 32815;
constexpr int kMenuGSensor = 32867;
constexpr int kMenuFullPause = 32819;
constexpr int kMenuFullFast = 32838;
constexpr int kMenuFullSlow = 32839;
constexpr int kMenuRatio = 32822;
constexpr int kMenuAbout = 16;
// The GPS tracks of the checked clips as GPX (beside KML).
constexpr int kMenuGpx = 32870;
// Commands of the keys for reviewing a recording (no button of their own).
constexpr int kSeekBack = 40001;          // 5 s back
constexpr int kSeekForward = 40002;       // 5 s on
constexpr int kSeekBackShort = 40003;     // 1 s back
constexpr int kSeekForwardShort = 40004;  // 1 s on
constexpr int kFrameBack = 40005;         // one frame back, paused
constexpr int kFrameForward = 40006;      // one frame on, paused
constexpr int kPrevRecording = 40007;
constexpr int kNextRecording = 40008;
constexpr int kRecordingStart = 40009;
constexpr int kRecordingEnd = 40010;
constexpr int kFullScreen = 40011;
constexpr int kMute = 40012;
constexpr int kLeaveFullScreen = 40013;
}  // namespace id

// The command a menu item stands for: the context menus' items are the
// buttons' commands under numbers of their own.
constexpr int CanonicalCommand(int command) {
    switch (command) {
        case id::kMenuPause:
        case id::kMenuFullPause:
            return id::kPause;
        case id::kMenuStop:
            return id::kStop;
        case id::kMenuOpen:
            return id::kOpen;
        case id::kMenuSnapshot:
            return id::kSnapshot;
        case id::kMenuFast:
        case id::kMenuFullFast:
            return id::kFast;
        case id::kMenuSlow:
        case id::kMenuFullSlow:
            return id::kSlow;
        case id::kMenuToolbox:
            return id::kSetting;
        case id::kMenuMap:
            return id::kMap;
        case id::kMenuGSensor:
            return id::kGSensor;
        default:
            return command;
    }
}

}  // namespace zr::app
