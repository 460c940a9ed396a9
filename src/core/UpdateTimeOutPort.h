#pragma once
// The windowed side of the update time-out: the alert attached to the document's window, the
// emergency save and the drawer. The interface layer provides it; without one (the player, which
// gives documents no window) a timed-out pass is aborted.
namespace vx {

class VXDocument;

class UpdateTimeOutPort {
public:
    static constexpr const char* kTitle = "Update time-out has expired. Wait more ?";
    static constexpr const char* kAbortButton = "Abort";
    static constexpr const char* kEmergencySaveButton = "Emergency Save";
    static constexpr const char* kMessage =
        "VexiloMB may not recover and your system become unstable.\n\nAbort interrupts and desactivates "
        "Immediate update.\nYou can also save your document as emergency.pft in your home folder.";
    static constexpr const char* kEmergencyPath = "~/emergency.pft";
    static constexpr const char* kEmergencyType = "PimFormat";

    virtual ~UpdateTimeOutPort() = default;
    // On the main thread. Shows the alert on the document's first window and answers true; false
    // when the document has no window. Returns at once, without a nested event loop: the alert
    // reports its end later through UpdateEngine::timeOutAlertEnded.
    virtual bool showTimeOutAlert(VXDocument& doc, bool offerEmergencySave) = 0;
    // The pass ended while the alert was up.
    virtual void closeTimeOutAlert(VXDocument& doc) = 0;
    // Writes the document to kEmergencyPath in kEmergencyType; answers success.
    virtual bool emergencySave(VXDocument& doc) = 0;
    virtual void openDrawer(VXDocument& doc) {}
};

}  // namespace vx
