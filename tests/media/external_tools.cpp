#include "tests/media/external_tools.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace media_test {

bool HaveTool(const std::string& program)
{
    int status = 0;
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
    return RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "
        + Quote(path) + " 2>&1");
}

} // namespace media_test
