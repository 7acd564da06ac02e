/*
 * Runs shell commands so tests can ask outside tools about media files. RunCommand runs a command
 * line through popen and returns everything written to stdout. Quote wraps each path so the shell
 * reads it as one word. The probe helpers build ffprobe, gst-launch-1.0 and mediainfo commands on
 * RunCommand with stderr merged in, and HaveTool lets a test check for a program before relying on
 * it.
 */
#include "tests/media/external_tools.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace media_test {

bool HaveTool(const std::string& program)
{
    int status = 0;
    // command -v exits with 0 only when the shell can find the program; its output is discarded.
    RunCommand("command -v " + Quote(program) + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return output;
    }
    std::array<char, 4096> chunk;
    size_t n = 0;
    // Reads until fread returns 0, at the end of the pipe or on error, so output holds all of
    // stdout.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        output.append(chunk.data(), n);
    }
    int result = ::pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return output;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so each one closes the quote,
        // adds an escaped quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string ProbeVideo(const std::string& path)
{
    // -count_frames makes ffprobe decode the stream, so nb_read_frames is a counted value rather
    // than the declared nb_frames that ProbeLength reads.
    return RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "
        + Quote(path) + " 2>&1");
}

std::string ProbeLength(const std::string& path)
{
    return RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames,duration:format=duration "
                      "-of default=noprint_wrappers=1 "
        + Quote(path) + " 2>&1");
}

std::string DecodeWithGstreamer(const std::string& path)
{
    // fakesink tells of every buffer it takes ("last-message = chain ...
    // pts: H:MM:SS.NNNNNNNNN, ..."); sync=false lets it take them at once.
    int status = 0;
    const std::string output = RunCommand("gst-launch-1.0 -v filesrc location=" + Quote(path)
            + " ! avidemux ! jpegdec ! fakesink sync=false silent=false 2>&1",
        &status);
    int frames = 0;
    std::string lastPts = "none";
    std::string errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("last-message = chain") != std::string::npos) {
            ++frames;
            const size_t at = line.find("pts: ");
            if (at != std::string::npos) {
                // Takes the text after "pts: " up to the next comma; with no comma, find gives
                // npos and the rest of the line is taken.
                lastPts = line.substr(at + 5, line.find(',', at) - at - 5);
            }
        } else if (line.find("ERROR") != std::string::npos) {
            errors += line + "\n";
        }
    }
    if (status != 0) {
        errors += "gst-launch-1.0 ended with " + std::to_string(status) + "\n";
    }
    return "frames=" + std::to_string(frames) + "\nlast_pts=" + lastPts + "\n" + errors;
}

std::string MediaInfoFrames(const std::string& path)
{
    // The Inform template asks only for the FrameCount field of the video section.
    return RunCommand("mediainfo --Inform='Video;%FrameCount%' " + Quote(path) + " 2>&1");
}

} // namespace media_test
