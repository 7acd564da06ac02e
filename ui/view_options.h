// How the live picture is shown, as the user chose it in the picture's menu:
// with bars that keep the picture's shape, mirrored, flipped, turned half
// round (a camera held upside down in a pipe) or a quarter round (a cable
// that twisted). The view only: pictures and videos are written as the
// camera sends them.
//
// The choices are the user's and outlive the program, in a settings file of
// their own ($XDG_CONFIG_HOME/zuva/view.conf), so that config.cfg keeps
// exactly the keys it has always had. The WiFi camera's address that the
// user sets in the window is kept in the same file.
#pragma once

#include <optional>
#include <string>

struct ViewOptions {
    bool keepAspect = false; // bars instead of stretching over the whole area
    bool mirror = false; // left and right swapped
    bool flip = false; // top and bottom swapped
    bool rotate180 = false; // both at once, whatever the other two say
    // A quarter turn clockwise, or anticlockwise, before the three above
    // (which then mean the screen's left and right, top and bottom). A
    // picture turned a quarter keeps its shape: bars, whatever keepAspect
    // says.
    bool rotate90 = false;
    bool rotate270 = false;
    bool operator==(const ViewOptions&) const = default;

    // What reaches the pixels: a half turn is a mirror and a flip.
    bool MirrorsPixels() const { return mirror != rotate180; }
    bool FlipsPixels() const { return flip != rotate180; }
    // Quarter turns clockwise: 0, 1 or 3 (both quarter turns cancel).
    int QuarterTurns() const { return ((rotate90 ? 1 : 0) + (rotate270 ? 3 : 0)) % 4; }
};

class ViewOptionsStore {
public:
    // path: the settings file; empty keeps nothing (no user folder).
    explicit ViewOptionsStore(std::string path = DefaultPath());

    // $XDG_CONFIG_HOME/zuva/view.conf (else ~/.config/zuva/), or empty.
    static std::string DefaultPath();

    // The stored choices; the defaults for a file that is missing or
    // unreadable, or a key that is.
    ViewOptions Load() const;
    // Writes them, the folder made when missing; false, and a line in the
    // diagnostics, when they cannot be written.
    bool Save(const ViewOptions& options) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The WiFi camera's address the user set in the window, beside the view
// choices (key camera/address). Whether it is an address is for the reader
// to judge: the file may have been edited by hand.
class CameraAddressStore {
public:
    explicit CameraAddressStore(std::string path = ViewOptionsStore::DefaultPath());

    // The stored address; none when the file, the key or its text is
    // missing.
    std::optional<std::string> Load() const;
    // Keeps address, the folder made when missing; false, and a line in the
    // diagnostics, when it cannot be written. The view choices stay.
    bool Save(const std::string& address) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
