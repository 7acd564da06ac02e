// What the main window offers beyond its buttons for the files it makes:
// the gallery of the newest pictures and videos (Ctrl+G), pictures and
// recordings taken by the clock (the picture's menu), the sheet of every
// key (F1, Ctrl+?) and the annotation editor (Ctrl+E, the gallery's E).
// Each stays out of the way until asked for: the gallery, the sheet and the
// editor are made the first time they are opened, and none of them takes
// part in painting the live picture.
//
// It reaches the window through its hooks alone: pictures are taken the
// way the snapshot button takes them, recordings started and stopped as the
// record button does.
//
// User-interface thread only.
#pragma once

#include "platform/system/message_target.h"
#include "ui/annotation_editor.h"
#include "ui/gallery_strip.h"
#include "ui/shortcuts_sheet.h"
#include "ui/timed_capture.h"
#include "ui/window_keys.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <string>

class FullScreenView;
class QMenu;

class WindowCaptures {
public:
    struct Hooks {
        std::function<bool()> english;
        // A camera's picture is on the screen (home page, camera running).
        std::function<bool()> pictureShown;
        // The home page is the one shown.
        std::function<bool()> homeShown;
        std::function<std::u16string()> saveFolder;
        std::function<void()> takePicture; // as the snapshot button
        std::function<void()> pressRecord; // the record button, as a click
        std::function<std::u16string()> recordingPath; // empty while nothing records
        // Where the picture lies (the window's coordinates).
        std::function<QRect()> pictureArea;
        std::function<void(const std::u16string& text, const std::u16string& path, bool failure)> notice;
        // A countdown or a series began, took a picture or ended.
        std::function<void()> seriesChanged;
        // The camera in use, by name, for calibrations kept per camera;
        // empty without one.
        std::function<std::string()> cameraName;
    };

    explicit WindowCaptures(Hooks hooks);
    ~WindowCaptures();

    // window: the main window's widget, owner its handle; full: its full
    // screen, above whose picture the overlays stay.
    void Attach(QWidget* window, HWND owner, FullScreenView& full);

    // The entries of the picture's menu after the view's.
    void AddMenuEntries(QMenu& menu);
    // Ctrl+G, F1, Ctrl+? and Ctrl+E: true when action was one of them.
    bool OnKey(KeyAction action);
    // Escape: closes the sheet, or ends a countdown or a series; false when
    // there was neither.
    bool OnEscape();
    // The snapshot button was pressed: true when a countdown takes the
    // picture later (the button then takes none now).
    bool DelayPicture();
    // A picture or a video was saved at path.
    void OnSaved(const std::u16string& path);
    // The picture moved or the window changed size: everything over it
    // follows.
    void Place();
    // The picture left the screen (another page, no camera).
    void OnPictureLeft();
    void ApplyLanguage();
    // How much of the bottom of the picture the gallery covers (0 closed).
    int CoveredBottom() const;

    void ToggleGallery();
    void ToggleSheet();
    // Opens the picture at path in the annotation editor, in the picture's
    // place (the gallery closed); a video: the frame at a time the user
    // chooses, saved first as a picture beside it.
    void Annotate(const std::u16string& path);
    // Takes a picture as the snapshot button does, and opens it in the
    // editor once it is saved.
    void FreezeAndAnnotate();
    // The home page is shown again: an editor left open comes back.
    void OnHomeShown();
    bool EditorOpen() const { return editor_ != nullptr && editor_->IsOpen(); }

    GalleryStrip* Gallery() const { return gallery_; }
    ShortcutsSheet* Sheet() const { return sheet_; }
    AnnotationEditor* Editor() const { return editor_; }
    TimedCapture* Timed() const { return timed_.get(); }
    CaptureOverlay* Overlay() const { return overlay_; }

private:
    bool English() const { return hooks_.english && hooks_.english(); }
    std::u16string SaveVideoFrame(const std::u16string& video);
    void AddCaptureMenu(QMenu& menu);
    void UpdateOverlay();

    Hooks hooks_;
    QPointer<QWidget> window_;
    HWND owner_ = nullptr;
    FullScreenView* full_ = nullptr;
    std::unique_ptr<TimedCapture> timed_;
    QPointer<CaptureOverlay> overlay_;
    QPointer<GalleryStrip> gallery_;
    QPointer<ShortcutsSheet> sheet_;
    QPointer<AnnotationEditor> editor_;
    // Since Ctrl+E asked for a picture to annotate; invalid when none is
    // awaited.
    QElapsedTimer annotateAsked_;
};
