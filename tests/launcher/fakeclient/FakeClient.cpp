// A stand-in for the client that the launcher starts: writes its arguments (without its path)
// as a JSON array to $VORN_FAKE_CLIENT_OUT, then shows a small GLFW window until it is ended
// or 30 seconds pass.

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string fakeClientQuote(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c)
    {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '"' || b == '\\')
            out += std::string("\\") + *c;
        else if (b < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", b);
            out += escaped;
        }
        else
            out += *c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    std::string json = "[";
    for (int i = 1; i < argc; ++i)
        json += (i > 1 ? ", " : "") + fakeClientQuote(argv[i]);
    json += "]\n";
    if (const char* out = std::getenv("VORN_FAKE_CLIENT_OUT"))
    {
        const std::string temporary = std::string(out) + ".new";
        if (FILE* file = std::fopen(temporary.c_str(), "w"))
        {
            std::fputs(json.c_str(), file);
            std::fclose(file);
            std::rename(temporary.c_str(), out);
        }
    }
    if (!glfwInit())
        return 2;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(200, 100, "vorn fake client", nullptr, nullptr);
    if (!window)
        return 3;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!glfwWindowShouldClose(window) && std::chrono::steady_clock::now() < end)
        glfwWaitEventsTimeout(0.1);
    glfwTerminate();
    return 0;
}
