// Independent readers of the files we write (ffprobe, ImageMagick, cjpeg,
// python3), run as child processes.
#pragma once

#include <string>

namespace media_test {

// True when program is on PATH.
bool HaveTool(const std::string& program);

// Runs command through the shell and returns its standard output; exit code
// in *status when given.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Single-quoted for the shell.
std::string Quote(const std::string& text);

// ffprobe's view of the first video stream, every frame decoded:
// "key=value" lines for codec_name, width, height, r_frame_rate and
// nb_read_frames, with any error ffprobe reports.
std::string ProbeVideo(const std::string& path);

// What the headers tell ffprobe without decoding: "nb_frames=N\nduration=S\n"
// of the first video stream, then the file's "duration=S\n".
std::string ProbeLength(const std::string& path);

// GStreamer's view: the file through avidemux and jpegdec into a fakesink,
// as fast as it goes: "frames=N\nlast_pts=H:MM:SS.NNNNNNNNN\n", followed by
// any error GStreamer reports.
std::string DecodeWithGstreamer(const std::string& path);

// MediaInfo's frame count of the video stream, as it prints it.
std::string MediaInfoFrames(const std::string& path);

} // namespace media_test
