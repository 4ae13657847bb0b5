/*
 * Builds GTK windows from compiled-in XML skins and drives them through the msgloop messages of a
 * Win32-style window. Create makes the loop window and the GTK window, then OnCreateContent parses
 * the skin into a tree of CControlUI, lays it out and gives each control a widget in one flat
 * GtkFixed. Messages enter at route and pass through HandleMessage to the hooks of the derived
 * class, while a click on a skin button goes directly to Notify. The window table, the modal depth
 * and GTK itself belong to the main thread; the driver requests are shared between threads under a
 * mutex. A window's widgets are destroyed before its controls, because the signal handlers point
 * into the tree.
 */
#include "platform/winkit/WindowImplBase.h"

#include "platform/logsink/LogSink.h"
#include "platform/widechar/WideChar.h"
#include "platform/winkit/WinKit.h"
#include "platform/xmldepth/XmlDepth.h"

#include <gtk/gtk.h>
#include <json/json.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace DuiLib
{

namespace msgloop = vorn::msgloop;
using vorn::platform::logLine;
using vorn::platform::LogSeverity;

namespace
{

// Messages of the kit's test driver (WM_APP range); wParam is a request id.
constexpr uint32_t kWinKitDriverClick = 0x8000 + 0x7101;
constexpr uint32_t kWinKitDriverDescribe = 0x8000 + 0x7102;
// Bounds the recursion of build and with it that of every later walk over the finished tree:
// layout, place, report, makeWidgets and apply.
constexpr int kWinKitMaxDepth = 64;
// What the XML parser's recursion may see; the controls past kWinKitMaxDepth are cut later.
constexpr int kWinKitMaxParseDepth = 256;

// On Linux the first thread's kernel id equals the process id, so comparing the two finds the main
// thread without having recorded it at startup.
bool winKitOnMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

// GTK starts once, on the main thread, leaving the process locale alone (it would set every
// category from the environment, which changes number formatting under the client's scripts).
bool winKitStartGtk(const char* operation)
{
    // The outcome is remembered, so a failed start is not tried again, though each later call
    // still logs its own operation. The variable has no lock: Create and MessageBoxW both check
    // for the main thread before they call this.
    static int started = 0; // 0 not tried, 1 running, 2 failed
    if (started == 0)
    {
        // This only has an effect before GTK is initialised, so it must stay ahead of
        // gtk_init_check.
        gtk_disable_setlocale();
        started = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    }
    if (started != 1)
        logLine(LogSeverity::Error,
                std::string("winkit: ") + operation + ": gtk_init_check failed (no display)");
    return started == 1;
}

// The kit's windows of the main thread, for what one kit window does to another (its owner).
std::map<HWND, WinKitWindow*>& winKitWindows()
{
    // Holds plain pointers into each window's _kit. An entry is therefore erased before its kit is
    // freed, in route for a destroyed window and in the destructor for an object that dies first.
    static std::map<HWND, WinKitWindow*> windows;
    return windows;
}

std::map<std::string, std::string_view, std::less<>>& winKitSkins()
{
    // Being local to the function, the map is built at the first call, so a skin can be registered
    // even during static initialisation. The values are views: only the name is copied, not the
    // skin's text.
    static std::map<std::string, std::string_view, std::less<>> skins;
    return skins;
}

// What a driver message needs beyond the two numbers a window message can carry. It waits in
// s_winKitRequests under an id, and the message brings that id in wParam.
struct WinKitRequest
{
    std::string controlName;
    std::function<void(const std::string&)> reply;
};

std::mutex s_winKitRequestMutex;
std::map<uint64_t, WinKitRequest> s_winKitRequests;
uint64_t s_winKitNextRequest = 1;

// Removes the request as it hands it over, so each one runs at most once and an id that is unknown
// or already used gives nullopt. The caller gets it after the lock is released, so a reply may
// itself post another driver request without a deadlock.
std::optional<WinKitRequest> winKitTakeRequest(uint64_t id)
{
    std::lock_guard<std::mutex> lock(s_winKitRequestMutex);
    auto it = s_winKitRequests.find(id);
    if (it == s_winKitRequests.end())
        return std::nullopt;
    WinKitRequest request = std::move(it->second);
    s_winKitRequests.erase(it);
    return request;
}

// Callable from any thread: it touches only the guarded table and the message queue, while the
// window's own thread takes the request up in WindowImplBase::HandleMessage.
bool winKitPostRequest(HWND window, uint32_t msg, WinKitRequest request, const std::string& what)
{
    uint64_t id = 0;
    {
        // The request is stored before the message is posted, because the window's thread may
        // handle the message before post returns. The inner block drops the lock before the loop
        // is called.
        std::lock_guard<std::mutex> lock(s_winKitRequestMutex);
        id = s_winKitNextRequest++;
        s_winKitRequests.emplace(id, std::move(request));
    }
    if (msgloop::post(window, msg, id, 0))
        return true;
    // No message will come for this id, so the entry is taken back; otherwise it and whatever its
    // reply captured would stay in the table for the rest of the process.
    winKitTakeRequest(id);
    logLine(LogSeverity::Warning,
            "winkit: " + what + " for window " + std::to_string(window) + ", which is gone");
    return false;
}

// "a,b" or "a,b,c,d" into ints; missing parts stay 0.
void winKitInts(const char* text, int* out, int count)
{
    // All parts are zeroed first, so a caller may pass an uninitialised array and a missing
    // attribute (null text) reads as zeros.
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    if (!text)
        return;
    const char* p = text;
    for (int i = 0; i < count && *p; ++i)
    {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        // Reading stops at the first part that is not a number and what was read so far stays:
        // "10,,5" gives 10,0,0 and "10px,5" gives 10,0.
        if (end == p)
            return;
        // The clamp makes the narrowing from long to int well defined and leaves layout room to
        // add positions and sizes without reaching the limits of int.
        out[i] = static_cast<int>(std::clamp(value, -100000L, 100000L));
        p = *end == ',' ? end + 1 : end;
    }
}

// "#AARRGGBB" or "#RRGGBB" as CSS; empty for anything else.
std::string winKitCssColour(const std::string& text)
{
    // Seven characters are '#' and three colour pairs, nine add the alpha pair in front. Callers
    // treat the empty result as "no rule", so a malformed colour leaves the theme's colour in
    // place.
    if (text.size() != 7 && text.size() != 9)
        return {};
    if (text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return {};
    // For "#80FF0000" the top byte is 0x80, so alpha is 128 / 255 and the result is
    // rgba(255,0,0,0.502). Without an alpha pair the colour is opaque.
    unsigned long value = std::strtoul(text.c_str() + 1, nullptr, 16);
    unsigned alpha = text.size() == 9 ? (value >> 24) & 0xFF : 0xFF;
    char css[64];
    std::snprintf(css, sizeof(css), "rgba(%lu,%lu,%lu,%.3f)", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF, alpha / 255.0);
    return css;
}

// These classes only arrange their children. Of the four, VerticalLayout and HorizontalLayout
// stack them; layout gives the children of the other two the whole rectangle.
bool winKitIsLayout(const std::string& cls)
{
    return cls == "VerticalLayout" || cls == "HorizontalLayout" || cls == "TabLayout" || cls == "Container";
}

// A class outside this list is offered to the window's CreateControl, and only such a control gets
// its attributes through SetAttribute. A new built-in class must be added here as well as in
// makeWidgets, or build asks the factory for it.
bool winKitKnownClass(const std::string& cls)
{
    return winKitIsLayout(cls) || cls == "Label" || cls == "Text" || cls == "Button" || cls == "Progress" ||
           cls == "Control";
}

// The file of a skin image: "a.png", or the file='a.png' part of DuiLib's longer form.
std::string winKitImageFile(const std::string& value)
{
    // The 6 is the length of the text up to and including the opening quote. In file='a.png'
    // source='0,0,9,9' the name starts at 6 and the closing quote is at 11, which leaves "a.png";
    // without a closing quote the rest of the value is taken.
    const size_t at = value.find("file='");
    if (at == std::string::npos)
        return value;
    const size_t end = value.find('\'', at + 6);
    return value.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

// The system buttons by their skin names ("close", "btnClose", "closebtn", ...): the glyph they
// draw without a text; 0 for any other name.
enum WinKitGlyph : int
{
    kWinKitNoGlyph = 0,
    kWinKitClose,
    kWinKitMinimise,
    kWinKitMaximise,
    kWinKitRestore,
};

// Letters are lowered by hand for ASCII only, so the locale plays no part. One "btn" is then cut,
// at the front or else at the back: "btnClose" and "closebtn" both become "close". The length test
// keeps a control named just "btn" from ending as an empty key.
WinKitGlyph winKitSystemGlyph(const std::string& name)
{
    std::string key;
    for (char c : name)
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (key.size() > 3 && key.compare(0, 3, "btn") == 0)
        key.erase(0, 3);
    else if (key.size() > 3 && key.compare(key.size() - 3, 3, "btn") == 0)
        key.erase(key.size() - 3);
    if (key == "close")
        return kWinKitClose;
    if (key == "min" || key == "minimize" || key == "minimise")
        return kWinKitMinimise;
    if (key == "max" || key == "maximize" || key == "maximise")
        return kWinKitMaximise;
    if (key == "restore")
        return kWinKitRestore;
    return kWinKitNoGlyph;
}

// The glyph's strokes, centred, a third of the button's smaller side.
void winKitGlyphPath(cairo_t* cr, int glyph, double cx, double cy, double r)
{
    // Only adds to cairo's current path; the caller strokes it. Each shape stays within r of the
    // centre, which is what lets winKitDrawGlyph choose the size by r alone.
    switch (glyph)
    {
    case kWinKitClose:
        cairo_move_to(cr, cx - r, cy - r);
        cairo_line_to(cr, cx + r, cy + r);
        cairo_move_to(cr, cx + r, cy - r);
        cairo_line_to(cr, cx - r, cy + r);
        break;
    case kWinKitMinimise:
        cairo_move_to(cr, cx - r, cy + r / 2);
        cairo_line_to(cr, cx + r, cy + r / 2);
        break;
    case kWinKitMaximise:
        cairo_rectangle(cr, cx - r, cy - r, 2 * r, 2 * r);
        break;
    case kWinKitRestore:
        // The front square runs from (cx - r, cy - r/2) to (cx + r/2, cy + r). The lines after it
        // trace just the part of a second square that shows behind it, up and to the right.
        cairo_rectangle(cr, cx - r, cy - r / 2, 1.5 * r, 1.5 * r);
        cairo_move_to(cr, cx - r / 2, cy - r / 2);
        cairo_line_to(cr, cx - r / 2, cy - r);
        cairo_line_to(cr, cx + r, cy - r);
        cairo_line_to(cr, cx + r, cy + r / 2);
        cairo_line_to(cr, cx + r / 2, cy + r / 2);
        break;
    default:
        break;
    }
}

// WCAG's relative luminance of a colour.
double winKitLuminance(const GdkRGBA& colour)
{
    // Undoes the sRGB transfer curve of one channel. The weights below apply to linear light, so
    // using the stored values directly would misjudge contrast.
    const auto linear = [](double c)
    { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// The glyph in the button's text colour. Over a background of the button's own that the colour
// stands out from, that is all; over anything else (a page shows through the button) it gets a
// halo of the opposite lightness, so that one of the two stands out from whatever lies behind.
gboolean winKitDrawGlyph(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    // Connected after the button's own draw handler, so the glyph lands on top of what the theme
    // painted. The glyph number travels inside the data pointer itself, which leaves nothing to
    // free.
    const int glyph = GPOINTER_TO_INT(data);
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    const double side = std::min(w, h);
    if (side < 3 || glyph <= kWinKitNoGlyph || glyph > kWinKitRestore)
        return FALSE;
    GdkRGBA colour;
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    const GtkStateFlags state = gtk_style_context_get_state(style);
    gtk_style_context_get_color(style, state, &colour);
    // GTK returns a copy of the colour here, hence the gdk_rgba_free once it has been compared.
    GdkRGBA* background = nullptr;
    gtk_style_context_get(style, state, "background-color", &background, nullptr);
    const double glyphLuminance = winKitLuminance(colour);
    bool halo = true;
    // A background that lets something through says nothing about the final colour behind the
    // glyph, so only a practically opaque one can switch the halo off.
    if (background && background->alpha >= 0.99)
    {
        const double under = winKitLuminance(*background);
        // This is the WCAG contrast ratio, with 3 as the limit. A white glyph on black gives 1.05
        // / 0.05 = 21 and needs no halo; on a background of luminance 0.5 it gives 1.05 / 0.55,
        // about 1.9, and gets one.
        halo = (std::max(glyphLuminance, under) + 0.05) / (std::min(glyphLuminance, under) + 0.05) < 3;
    }
    if (background)
        gdk_rgba_free(background);
    const double line = std::max(1.5, side / 12);
    const double r = side / 6;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (halo)
    {
        // At a luminance of about 0.18 black and white contrast equally with the glyph, so darker
        // glyphs get a white halo and lighter ones a black one.
        const double opposite = glyphLuminance < 0.18 ? 1.0 : 0.0;
        cairo_set_source_rgba(cr, opposite, opposite, opposite, 0.9);
        // The halo is the same path stroked 3 wider and painted first, so 1.5 of it shows on each
        // side once the glyph covers its middle.
        cairo_set_line_width(cr, line + 3);
        winKitGlyphPath(cr, glyph, w / 2, h / 2, r);
        cairo_stroke(cr);
    }
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_set_line_width(cr, line);
    winKitGlyphPath(cr, glyph, w / 2, h / 2, r);
    cairo_stroke(cr);
    return FALSE;
}

// A control's rectangle inside its window's; empty rectangles keep their corner.
RECT winKitClip(RECT r, int width, int height)
{
    // The right and bottom edges are clamped against the already clamped left and top, so the size
    // never turns negative. In a 300 x 200 window -10,20,350,40 becomes 0,20,300,40, and
    // 400,0,450,10 becomes an empty rectangle at 300. std::clamp needs width and height to be at
    // least 0.
    r.left = std::clamp(r.left, 0, width);
    r.top = std::clamp(r.top, 0, height);
    r.right = std::clamp(r.right, r.left, width);
    r.bottom = std::clamp(r.bottom, r.top, height);
    return r;
}

// Elements of the skin that describe the window rather than a control.
bool winKitWindowResource(const std::string& cls)
{
    // These are skipped among the children of Window, so a Font or Default in front of the first
    // layout is not mistaken for the root control.
    return cls == "Font" || cls == "Default" || cls == "Image" || cls == "Style";
}

constexpr const char* kWinKitStyleKey = "vorn-winkit-style";

// Gives a button's label, made anew with each text, the button's own style.
void winKitStyleLabel(GtkWidget* button)
{
    // A provider added to one widget's style context does not reach its children, so the label
    // needs it too or the text would keep the theme's colour. A button made without text has no
    // child yet; SetText calls this again once there is one.
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(button), kWinKitStyleKey));
    GtkWidget* child = GTK_IS_BIN(button) ? gtk_bin_get_child(GTK_BIN(button)) : nullptr;
    if (provider && child && GTK_IS_LABEL(child))
        gtk_style_context_add_provider(gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// `css` for the widget alone, at the application's priority; the widget keeps the provider.
void winKitStyleWidget(GtkWidget* widget, const std::string& css)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so the one from gtk_css_provider_new passes to
    // the widget and is dropped with it. It must be stored before the next line, because
    // winKitStyleLabel looks the provider up by this key.
    g_object_set_data_full(G_OBJECT(widget), kWinKitStyleKey, provider, g_object_unref);
    winKitStyleLabel(widget);
}

} // namespace

// The GTK side of one kit window.
struct WinKitWindow
{
    CWindowWnd* owner = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    std::string skinName;
    // Owns the control tree. The controls point at their widgets without holding a reference, so
    // those pointers are good only while the window exists.
    std::unique_ptr<CControlUI> root;
    // The client size as asked for, which ResizeClient may leave at 0. Code that hands these to
    // GTK or clips against them raises them to 1 first.
    int width = 0;
    int height = 0;
    // Not a plain rectangle: left and top are the start of the drag area, right is the strip kept
    // free at the window's right edge, and bottom is where the area ends.
    RECT caption;
    bool fixedSize = false;
    int nextWidget = 0;

    // The body runs before the members are destroyed, so the widgets and their click handlers are
    // gone before root frees the controls they point to.
    ~WinKitWindow()
    {
        if (window)
            gtk_widget_destroy(window);
    }
};

// What is drawn follows the tree: a control's widget shows when the control and every
// container above it are visible and, inside a tab layout, it is the selected page (or inside
// one). The kit's widgets all sit flat in one GtkFixed, so each one is set from this rule.
struct WinKitTree
{
    // Judges the control without its ancestors. A selected index outside the range matches no
    // child, so the tab layout then shows no page at all.
    static bool ownShown(const CControlUI& control)
    {
        if (!control._visible)
            return false;
        const CControlUI* parent = control._parent;
        if (!parent || parent->_class != "TabLayout")
            return true;
        const int selected = parent->_selected;
        return selected >= 0 && selected < static_cast<int>(parent->_children.size()) &&
               parent->_children[static_cast<size_t>(selected)].get() == &control;
    }
    // Walks up to the root, since one hidden ancestor is enough to hide the control.
    static bool shown(const CControlUI& control)
    {
        for (const CControlUI* c = &control; c; c = c->_parent)
            if (!ownShown(*c))
                return false;
        return true;
    }
    // Carries the parents' result down, so a whole subtree is set in one pass without climbing to
    // the root for every control. Controls without a widget still pass the result on to their
    // children.
    static void apply(CControlUI& control, bool parentShown)
    {
        const bool visible = parentShown && ownShown(control);
        if (control._widget)
            gtk_widget_set_visible(GTK_WIDGET(control._widget), visible);
        for (auto& child : control._children)
            apply(*child, visible);
    }
    // The control and everything under it, after a change of its flag or its selected page.
    static void update(CControlUI& control) { apply(control, !control._parent || shown(*control._parent)); }
};

// Turns the skin's XML into a window. The order is fixed: build makes the tree, layout computes
// each _pos, and report and makeWidgets read it; place repeats the last step for widgets that
// already exist.
struct WinKitBuilder
{
    WindowImplBase& base;
    WinKitWindow& kit;

    // Returns null for an element that is neither built in nor known to the window's factory, and
    // its children are dropped with it. The root has depth 0.
    std::unique_ptr<CControlUI> build(TiXmlElement* element, int depth)
    {
        std::string cls = element->Value();
        std::unique_ptr<CControlUI> control;
        if (!winKitKnownClass(cls))
        {
            // The tree takes ownership of what the factory returns, so CreateControl must give a
            // control made with new that nothing else deletes.
            control.reset(base.CreateControl(cls));
            if (!control)
            {
                logLine(LogSeverity::Warning,
                        "winkit: skin \"" + kit.skinName + "\": unknown class \"" + cls + "\" skipped");
                return nullptr;
            }
        }
        else
        {
            control = std::make_unique<CControlUI>();
        }
        // Set before SetAttribute runs, so an override can ask GetClass. The name, text,
        // visibility and most other base fields are read from the element only afterwards,
        // replacing whatever an override stored in them.
        control->_class = cls;
        if (!winKitKnownClass(cls))
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                control->SetAttribute(a->Name(), a->Value());
        auto attr = [element](const char* name) -> std::string
        {
            const char* value = element->Attribute(name);
            return value ? value : "";
        };
        control->_name = attr("name");
        control->_text = attr("text");
        control->_float = attr("float") == "true";
        int pos[4];
        winKitInts(element->Attribute("pos"), pos, 4);
        control->_floatPos = RECT{pos[0], pos[1], pos[2], pos[3]};
        winKitInts(element->Attribute("width"), &control->_fixedWidth, 1);
        winKitInts(element->Attribute("height"), &control->_fixedHeight, 1);
        control->_fixedWidth = std::max(control->_fixedWidth, 0);
        control->_fixedHeight = std::max(control->_fixedHeight, 0);
        // A floating control may give its size through the far corner of pos: "10,20,110,50"
        // without width and height becomes 100 x 30. An explicit size wins, and a corner left of
        // or above the first one gives 0.
        if (control->_float && control->_fixedWidth == 0)
            control->_fixedWidth = std::max(pos[2] - pos[0], 0);
        if (control->_float && control->_fixedHeight == 0)
            control->_fixedHeight = std::max(pos[3] - pos[1], 0);
        control->_visible = attr("visible") != "false";
        control->_bkColor = attr("bkcolor");
        control->_textColor = attr("textcolor");
        control->_align = attr("align");
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        {
            const std::string name = a->Name();
            // The length test must come first: for a name shorter than five characters the
            // subtraction would wrap around and compare would throw.
            if (name.size() < 5 || name.compare(name.size() - 5, 5, "image") != 0)
                continue;
            const std::string image = winKitImageFile(a->Value());
            if (!image.empty() &&
                std::find(control->_images.begin(), control->_images.end(), image) == control->_images.end())
                control->_images.push_back(image);
        }
        // winKitInts writes 0 for a missing attribute, which would destroy the default maximum of
        // 100, so the two limits are read only when present. For value and selectedid 0 is the
        // default anyway.
        if (element->Attribute("min"))
            winKitInts(element->Attribute("min"), &control->_min, 1);
        if (element->Attribute("max"))
            winKitInts(element->Attribute("max"), &control->_max, 1);
        winKitInts(element->Attribute("value"), &control->_value, 1);
        winKitInts(element->Attribute("selectedid"), &control->_selected, 1);
        // The control at the limit is kept and only its children are left out, so the tree above
        // it stays usable.
        if (depth >= kWinKitMaxDepth)
        {
            logLine(LogSeverity::Warning, "winkit: skin \"" + kit.skinName +
                                              "\": controls nested deeper than " +
                                              std::to_string(kWinKitMaxDepth) + " skipped");
            return control;
        }
        for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            if (auto built = build(child, depth + 1))
            {
                // Safe to keep as a plain pointer because the parent lives on the heap and owns
                // the child; moving the unique_ptr does not move the control.
                built->_parent = control.get();
                control->_children.push_back(std::move(built));
            }
        // A tab layout shows its selected page only.
        if (cls == "TabLayout")
            for (size_t i = 0; i < control->_children.size(); ++i)
                control->_children[i]->_visible = static_cast<int>(i) == control->_selected;
        return control;
    }

    // DuiLib's placement: floating controls at their position in the parent; in a vertical or
    // horizontal layout fixed sizes first and the rest shared; a tab's pages fill it.
    void layout(CControlUI& control, RECT rect)
    {
        // Stored unclipped, even where it reaches outside the window: report compares it with the
        // window's size, and only the widget gets the clipped rectangle.
        control._pos = rect;
        bool vertical = control._class == "VerticalLayout";
        bool horizontal = control._class == "HorizontalLayout";
        int fixedTotal = 0;
        int autoCount = 0;
        for (auto& child : control._children)
        {
            if (child->_float || !child->_visible)
                continue;
            // A size of 0 means "take a share". Floating and hidden children are left out of the
            // sums, so the others spread over their space.
            int size = vertical ? child->_fixedHeight : child->_fixedWidth;
            fixedTotal += size;
            autoCount += size == 0;
        }
        int span = vertical ? rect.bottom - rect.top : rect.right - rect.left;
        // In a height of 100 with children of 20, 0 and 0 the share is (100 - 20) / 2 = 40, giving
        // 0-20, 20-60 and 60-100. The division drops the remainder, so up to autoCount - 1 pixels
        // stay free at the end. Fixed sizes beyond the span leave a share of 0.
        int share = autoCount ? std::max(span - fixedTotal, 0) / autoCount : 0;
        int cursor = vertical ? rect.top : rect.left;
        for (auto& child : control._children)
        {
            if (child->_float)
            {
                // Relative to the parent's corner and without moving the cursor, so a floating
                // control lies over its siblings instead of pushing them along.
                RECT r{rect.left + child->_floatPos.left, rect.top + child->_floatPos.top, 0, 0};
                r.right = r.left + child->_fixedWidth;
                r.bottom = r.top + child->_fixedHeight;
                layout(*child, r);
                continue;
            }
            if (vertical || horizontal)
            {
                int size = vertical ? child->_fixedHeight : child->_fixedWidth;
                if (size == 0)
                    size = share;
                // A hidden child still gets a rectangle, an empty one at the cursor, so its _pos
                // and those of its children follow every new layout.
                if (!child->_visible)
                    size = 0;
                RECT r = rect;
                if (vertical)
                {
                    r.top = cursor;
                    r.bottom = cursor + size;
                    // Across the stacking direction a fixed size only cuts the rectangle short:
                    // the child starts at the parent's left or top edge, and without a fixed size
                    // it fills the whole width or height.
                    if (child->_fixedWidth)
                        r.right = r.left + child->_fixedWidth;
                }
                else
                {
                    r.left = cursor;
                    r.right = cursor + size;
                    if (child->_fixedHeight)
                        r.bottom = r.top + child->_fixedHeight;
                }
                cursor += size;
                layout(*child, r);
                continue;
            }
            layout(*child, rect);
        }
    }

    // Moves the widgets made so far to the controls' places after a new layout.
    void place(CControlUI& control)
    {
        // Uses the same clipping as makeWidgets, so a window that is resized ends up placed like
        // one that was loaded at that size.
        if (control._widget)
        {
            GtkWidget* widget = GTK_WIDGET(control._widget);
            const RECT r = winKitClip(control._pos, std::max(kit.width, 1), std::max(kit.height, 1));
            gtk_widget_set_size_request(widget, r.right - r.left, r.bottom - r.top);
            gtk_fixed_move(GTK_FIXED(kit.fixed), widget, r.left, r.top);
        }
        for (auto& child : control._children)
            place(*child);
    }

    // One line for each control the kit cannot draw whole: its images, or a part outside the
    // window.
    void report(const CControlUI& control)
    {
        const std::string name = control._name.empty() ? control._class : "\"" + control._name + "\"";
        if (!control._images.empty())
        {
            std::string images;
            for (const std::string& image : control._images)
                images += (images.empty() ? "\"" : ", \"") + image + "\"";
            logLine(LogSeverity::Warning, "winkit: skin \"" + kit.skinName + "\": " + name +
                                              " is drawn without its images " + images);
        }
        const RECT& r = control._pos;
        if (r.left < 0 || r.top < 0 || r.right > kit.width || r.bottom > kit.height)
            logLine(LogSeverity::Warning, "winkit: skin \"" + kit.skinName + "\": " + name + " at " +
                                              std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                              std::to_string(r.right) + "," + std::to_string(r.bottom) +
                                              " is clipped to the window's " + std::to_string(kit.width) +
                                              "x" + std::to_string(kit.height));
        for (const auto& child : control._children)
            report(*child);
    }

    // Parents are put into the GtkFixed before their children, so a container's background is
    // painted beneath the controls inside it.
    void makeWidgets(CControlUI& control)
    {
        std::string widgetName = "dui" + std::to_string(reinterpret_cast<uintptr_t>(&kit)) + "_" +
                                 std::to_string(kit.nextWidget++);
        // The control's own style goes to its widget alone (and a button's label): one rule
        // per widget in a provider of the screen would be matched against every widget.
        std::string style;
        const auto addRule = [&style](const std::string& body) { style += body; };
        GtkWidget* widget = nullptr;
        const std::string& cls = control._class;
        std::string textColour = winKitCssColour(control._textColor);
        if (cls == "Label" || cls == "Text")
        {
            widget = gtk_label_new(control._text.c_str());
            bool centred = control._align.find("center") != std::string::npos;
            gtk_label_set_xalign(GTK_LABEL(widget), centred ? 0.5f : 0.0f);
            gtk_label_set_yalign(GTK_LABEL(widget),
                                 control._align.find("top") != std::string::npos ? 0.0f : 0.5f);
            gtk_label_set_justify(GTK_LABEL(widget), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
            if (!textColour.empty())
                addRule("color: " + textColour + ";");
        }
        else if (cls == "Button")
        {
            widget =
                control._text.empty() ? gtk_button_new() : gtk_button_new_with_label(control._text.c_str());
            gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
            // An image-only button is a flat click area of its skin size.
            addRule("background: none; border: none; box-shadow: none; padding: 0; min-width: 0; "
                    "min-height: 0; outline: none;");
            if (!textColour.empty())
                addRule("color: " + textColour + ";");
            // The kit draws no images: a system button without a text gets its glyph.
            if (const WinKitGlyph glyph =
                    control._text.empty() ? winKitSystemGlyph(control._name) : kWinKitNoGlyph)
                g_signal_connect_after(widget, "draw", G_CALLBACK(winKitDrawGlyph), GINT_TO_POINTER(glyph));
            CControlUI* sender = &control;
            using Sender = std::pair<WindowImplBase*, CControlUI*>;
            // The unary plus turns the lambda into a plain function pointer, and the extra
            // parentheses keep the comma in the TNotifyUI braces from splitting the macro's
            // argument. The Sender pair belongs to the connection and is deleted by its destroy
            // notify when the button goes.
            g_signal_connect_data(
                widget, "clicked",
                G_CALLBACK((+[](GtkButton*, gpointer data)
                            {
                                auto* sender = static_cast<Sender*>(data);
                                TNotifyUI notify{"click", sender->second};
                                // A GTK signal: what the window's handler throws stops here.
                                try
                                {
                                    sender->first->Notify(notify);
                                }
                                catch (const std::exception& error)
                                {
                                    logLine(LogSeverity::Error, "winkit: the click on \"" +
                                                                    sender->second->GetName() +
                                                                    "\" stopped by: " + error.what());
                                }
                            })),
                new Sender(&base, sender),
                +[](gpointer data, GClosure*) { delete static_cast<Sender*>(data); }, GConnectFlags(0));
        }
        else if (cls == "Progress")
        {
            widget = gtk_progress_bar_new();
        }
        else
        {
            // Layouts, plain controls and factory-made ones all get an empty box. It carries the
            // background colour, and a factory-made control can fill it in DoInit.
            widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        }
        std::string background = winKitCssColour(control._bkColor);
        if (!background.empty())
            addRule("background-color: " + background + ";");
        gtk_widget_set_name(widget, widgetName.c_str());
        if (!style.empty())
            winKitStyleWidget(widget, "* { " + style + " }");
        // A control reaching outside the window would make the GtkFixed, and so the window,
        // larger than the skin.
        const RECT r = winKitClip(control._pos, std::max(kit.width, 1), std::max(kit.height, 1));
        gtk_widget_set_size_request(widget, r.right - r.left, r.bottom - r.top);
        gtk_fixed_put(GTK_FIXED(kit.fixed), widget, r.left, r.top);
        // Must be set before the next steps: SetValue can only move a progress bar it can find,
        // and DoInit reads the widget through GetNativeWidget.
        control._widget = widget;
        if (cls == "Progress")
            control.SetValue(control._value);
        control.DoInit();
        for (auto& child : control._children)
            makeWidgets(*child);
    }
};

// --- controls --------------------------------------------------------------------------------

void CControlUI::SetText(const std::string& text)
{
    // The text is kept even without a widget, because makeWidgets reads it when the widget is
    // made. For widgets that are neither label nor button only this stored text changes.
    _text = text;
    if (!_widget)
        return;
    if (GTK_IS_LABEL(_widget))
        gtk_label_set_text(GTK_LABEL(_widget), text.c_str());
    else if (GTK_IS_BUTTON(_widget))
    {
        gtk_button_set_label(GTK_BUTTON(_widget), text.c_str());
        winKitStyleLabel(GTK_WIDGET(_widget));
    }
}

void CControlUI::SetVisible(bool visible)
{
    // Changes the control's own flag and then recomputes the subtree from its ancestors, so
    // showing a control inside a hidden container draws nothing yet.
    _visible = visible;
    WinKitTree::update(*this);
}

void CControlUI::SetValue(int value)
{
    // std::clamp requires ordered limits, so min and max are sorted in case the skin has them
    // reversed.
    _value = std::clamp(value, std::min(_min, _max), std::max(_min, _max));
    if (_widget && GTK_IS_PROGRESS_BAR(_widget))
    {
        // With limits 0 and 200 a value of 50 fills 0.25 of the bar. Equal or reversed limits give
        // a range of 0 or less, and the test avoids dividing by it.
        double range = static_cast<double>(_max) - _min;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(_widget), range > 0 ? (_value - _min) / range : 0.0);
    }
}

void CControlUI::SetAttribute(const std::string&, const std::string&) {}

void CControlUI::DoInit() {}

bool CControlUI::SelectItem(int index)
{
    // An index without a page is refused before anything changes, so the shown page stays.
    if (index < 0 || index >= static_cast<int>(_children.size()))
        return false;
    _selected = index;
    // DuiLib's pages carry the selection in their own flags as well.
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->_visible = static_cast<int>(i) == index;
    WinKitTree::update(*this);
    return true;
}

// --- CWindowWnd -----------------------------------------------------------------------------

namespace
{

void winKitEnable(HWND window, bool enabled)
{
    // The loop's flag and GTK's sensitivity are changed together, so messages and real input agree
    // on whether the window is enabled. A window that is not in the table, such as one already
    // destroyed, gets only the loop's part.
    msgloop::setEnabled(window, enabled);
    auto it = winKitWindows().find(window);
    if (it != winKitWindows().end())
        gtk_widget_set_sensitive(it->second->window, enabled);
}

// The owner gets the focus back when a modal popup ends.
void winKitFocus(HWND window)
{
    auto it = winKitWindows().find(window);
    if (it != winKitWindows().end())
        gtk_window_present(GTK_WINDOW(it->second->window));
}

} // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd()
{
    if (_hwnd)
    {
        // The derived hooks are gone: the window's last messages must not reach them.
        _dying = true;
        // The table entry goes first because _kit is freed right after this body. Setting _hwnd to
        // 0 by the exchange means nothing reached from destroyWindow sees a live handle in this
        // object.
        winKitWindows().erase(_hwnd);
        msgloop::destroyWindow(std::exchange(_hwnd, 0));
    }
}

// The default behaviour, reached when the derived class does not handle a message. The 0xFFF0 mask
// is needed because the system uses the low four bits of a WM_SYSCOMMAND code itself.
LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM)
{
    if (uMsg == msgloop::WM_CLOSE)
    {
        // The destruction comes back through route as WM_NCDESTROY, where OnFinalMessage may
        // delete this object, so no member may be used after this call.
        msgloop::destroyWindow(_hwnd);
        return 0;
    }
    if (uMsg == msgloop::WM_SYSCOMMAND && (wParam & 0xFFF0) == msgloop::SC_CLOSE)
    {
        // Sent as a message rather than destroying at once, so a derived class that handles
        // WM_CLOSE also sees a close from the title bar or the window manager.
        msgloop::send(_hwnd, msgloop::WM_CLOSE, 0, 0);
        return 0;
    }
    if (uMsg == msgloop::WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE)
    {
        BeginMoveDrag();
        return 0;
    }
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND) {}

bool CWindowWnd::OnCreateContent(WinKitWindow&)
{
    return true;
}

LRESULT CWindowWnd::route(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Set in the destructor. From then on a virtual call would land in the base class, so messages
    // are dropped here.
    if (_dying)
        return 0;
    // Close posts its code in wParam, so this is where ShowModal's result is filled in. Clearing
    // _modalResult makes the first queued close count and leaves later ones without effect. The
    // owner is enabled and focused now, while the popup still exists, before HandleMessage takes
    // it down.
    if (uMsg == msgloop::WM_CLOSE && msgloop::fromQueue() && _modalResult)
    {
        *_modalResult = static_cast<UINT>(wParam);
        _modalResult = nullptr;
        HWND owner = msgloop::info(_hwnd).owner;
        if (owner && _modalOwnerWasEnabled)
        {
            winKitEnable(owner, true);
            winKitFocus(owner);
        }
    }
    if (uMsg != msgloop::WM_NCDESTROY)
        return HandleMessage(uMsg, wParam, lParam);
    // The order matters: the handler runs while the widgets still exist, the table entry goes
    // before the kit it points to, and _hwnd is 0 before OnFinalMessage so that a destructor run
    // from there does not destroy the window again. The handle is copied first because
    // OnFinalMessage needs it.
    HWND hwnd = _hwnd;
    HandleMessage(uMsg, wParam, lParam);
    winKitWindows().erase(hwnd);
    _hwnd = 0;
    _kit.reset();
    OnFinalMessage(hwnd); // may delete this
    return 0;
}

// Makes the window hidden unless WS_VISIBLE is given. A second call returns the existing handle,
// and 0 means failure with nothing left open.
HWND CWindowWnd::Create(HWND owner, const std::string& caption, uint32_t style, uint32_t exStyle)
{
    std::string className = GetWindowClassName();
    if (!winKitOnMainThread())
    {
        logLine(LogSeverity::Error, "winkit: Create of \"" + className + "\" off the main thread");
        return 0;
    }
    if (_hwnd)
        return _hwnd;
    // Checked before the loop window is made, so a missing display leaves nothing to undo.
    if (!winKitStartGtk(("Create of \"" + className + "\"").c_str()))
        return 0;
    msgloop::WindowDesc desc;
    desc.className = className;
    desc.caption = caption;
    desc.owner = owner;
    // The loop calls back through this captured pointer, so the object must outlive its window;
    // the destructor destroys the window for that reason.
    desc.proc = [this](HWND, uint32_t msg, uint64_t wParam, int64_t lParam)
    { return route(msg, wParam, lParam); };
    _hwnd = msgloop::createWindow(desc);
    _kit = std::make_unique<WinKitWindow>();
    winKitWindows()[_hwnd] = _kit.get();
    _kit->owner = this;
    _kit->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(_kit->window);
    gtk_window_set_decorated(GTK_WINDOW(_kit->window), FALSE);
    gtk_window_set_title(GTK_WINDOW(_kit->window), caption.c_str());
    if (exStyle & WS_EX_TOPMOST)
        gtk_window_set_keep_above(GTK_WINDOW(_kit->window), TRUE);
    gtk_widget_add_events(_kit->window, GDK_BUTTON_PRESS_MASK);
    _kit->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(_kit->window), _kit->fixed);
    // The close and state handlers below get the handle by value instead of a pointer to this
    // object, and the failure path uses the same copy after the object may be gone.
    HWND hwnd = _hwnd;
    g_signal_connect(_kit->window, "delete-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean
                                 {
                                     msgloop::send(reinterpret_cast<HWND>(data), msgloop::WM_SYSCOMMAND,
                                                   msgloop::SC_CLOSE, 0);
                                     // TRUE stops GTK from destroying the window itself. Whether
                                     // it closes is decided by the handlers of WM_SYSCOMMAND and
                                     // WM_CLOSE.
                                     return TRUE;
                                 })),
                     reinterpret_cast<gpointer>(hwnd));
    g_signal_connect(_kit->window, "window-state-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean
                                 {
                                     // Keeps the loop's minimised flag right when the window
                                     // manager or the user changes the state, not just ShowWindow.
                                     msgloop::setMinimised(
                                         reinterpret_cast<HWND>(data),
                                         (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
                                     return FALSE;
                                 })),
                     reinterpret_cast<gpointer>(hwnd));
    g_signal_connect(
        _kit->window, "button-press-event",
        G_CALLBACK((+[](GtkWidget* widget, GdkEventButton* event, gpointer data) -> gboolean
                    {
                        auto* kit = static_cast<WinKitWindow*>(data);
                        int x = static_cast<int>(event->x);
                        int y = static_cast<int>(event->y);
                        const RECT& c = kit->caption;
                        // With a caption of 0,0,80,32 in a window 800 wide, presses at x 0 to 719
                        // and y 0 to 31 count, which leaves 80 pixels at the right for the system
                        // buttons. The strip follows a resize because kit->width is read at each
                        // press.
                        if (event->button != 1 || x < c.left || x >= kit->width - c.right || y < c.top ||
                            y >= c.bottom)
                            return FALSE;
                        HWND self = kit->owner->GetHWND();
                        // GDK reports a double click as its own event after the ordinary presses,
                        // so it is sent on as a caption double click and starts no drag.
                        if (event->type == GDK_2BUTTON_PRESS)
                        {
                            msgloop::send(self, msgloop::WM_NCLBUTTONDBLCLK, 2 /* HTCAPTION */, 0);
                            return TRUE;
                        }
                        if (event->type == GDK_BUTTON_PRESS)
                            gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, static_cast<int>(event->x_root),
                                                       static_cast<int>(event->y_root), event->time);
                        return TRUE;
                    })),
        _kit.get());
    if (!OnCreateContent(*_kit))
    {
        // Runs the full WM_NCDESTROY path, in which OnFinalMessage may delete this object. That is
        // why a literal 0 is returned and no member is read.
        msgloop::destroyWindow(hwnd);
        return 0;
    }
    // OnCreateContent ends in InitWindow, which a derived class may use to close the window again,
    // so the handle is checked once more.
    if (_hwnd && (style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return _hwnd;
}

void CWindowWnd::ShowWindow(int show)
{
    if (!_kit)
        return;
    GtkWindow* window = GTK_WINDOW(_kit->window);
    if (show == SW_HIDE)
    {
        gtk_widget_hide(_kit->window);
        msgloop::setVisible(_hwnd, false);
        return;
    }
    // Needed to show the GtkFixed and its widgets, which start out hidden. It also reveals
    // controls the skin hides, so the tree's rule is applied right after it.
    gtk_widget_show_all(_kit->window);
    // show_all showed every control's widget: the tree decides again.
    if (_kit->root)
        WinKitTree::apply(*_kit->root, true);
    msgloop::setVisible(_hwnd, true);
    if (show == SW_MINIMIZE)
    {
        gtk_window_iconify(window);
        // Set at once, so a caller that asks right after ShowWindow need not wait for the
        // window-state event.
        msgloop::setMinimised(_hwnd, true);
    }
    else
    {
        gtk_window_deiconify(window);
        msgloop::setMinimised(_hwnd, false);
    }
}

void CWindowWnd::CenterWindow()
{
    if (!_kit)
        return;
    GdkDisplay* display = gtk_widget_get_display(_kit->window);
    // A display may have no primary monitor, so the first one stands in, and without any monitor
    // the window stays where it is.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(_kit->window), &width, &height);
    // The work area's own origin is added because panels and other monitors shift it. For an area
    // at 0,24 of 1920 x 1056 a window of 800 x 600 goes to 560,252.
    gtk_window_move(GTK_WINDOW(_kit->window), area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
}

void CWindowWnd::ResizeClient(int width, int height)
{
    if (!_kit)
        return;
    // The request is kept as asked (a negative side counts as 0, as SetWindowPos takes it); GTK
    // has no window of width or height 0, so such a side gets one pixel.
    _kit->width = std::max(width, 0);
    _kit->height = std::max(height, 0);
    const int realWidth = std::max(width, 1);
    const int realHeight = std::max(height, 1);
    if (_kit->root)
        if (auto* base = dynamic_cast<WindowImplBase*>(this))
        {
            WinKitBuilder builder{*base, *_kit};
            builder.layout(*_kit->root, RECT{0, 0, realWidth, realHeight});
            builder.place(*_kit->root);
        }
    // The size request is also the smallest size GTK allows the content, so it has to change along
    // with the window's size.
    gtk_widget_set_size_request(_kit->fixed, realWidth, realHeight);
    // A window that is not resizable keeps at least its default size.
    gtk_window_set_default_size(GTK_WINDOW(_kit->window), realWidth, realHeight);
    gtk_window_resize(GTK_WINDOW(_kit->window), realWidth, realHeight);
}

void CWindowWnd::SetTaskbarTab(bool shown)
{
    if (_kit)
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(_kit->window), shown ? FALSE : TRUE);
}

void CWindowWnd::Close(UINT code)
{
    // Posted, not sent: route takes a modal result only from a queued WM_CLOSE, and the caller,
    // often one of the window's own handlers, can finish before the object goes.
    if (_hwnd)
        msgloop::post(_hwnd, msgloop::WM_CLOSE, code, 0);
}

bool CWindowWnd::BeginMoveDrag()
{
    const std::string what = "winkit: move of \"" + GetWindowClassName() + "\"";
    if (!_kit || !gtk_widget_get_visible(_kit->window))
    {
        logLine(LogSeverity::Warning, what + ": the window is not shown");
        return false;
    }
    GdkDisplay* display = gtk_widget_get_display(_kit->window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    // Stays empty when the seat has no pointer, so that case is refused by the button test below
    // as well.
    GdkModifierType mask = GdkModifierType(0);
    if (pointer)
        gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(_kit->window)),
                                       pointer, &x, &y, &mask);
    // Without the button held the window manager would move the window until the next click.
    if (!(mask & GDK_BUTTON1_MASK))
    {
        logLine(LogSeverity::Warning, what + ": the pointer's first button is not down");
        return false;
    }
    // The move is asked for by a message and no GDK event is at hand, so the pointer was queried
    // for root coordinates and the time is left to GDK.
    gtk_window_begin_move_drag(GTK_WINDOW(_kit->window), 1, x, y, GDK_CURRENT_TIME);
    return true;
}

namespace
{
// The modal loops of the kit running on the main thread, the outer one first.
int s_winKitModalDepth = 0;
} // namespace

bool ModalLoopOpen()
{
    return s_winKitModalDepth > 0;
}

ModalLoopScope::ModalLoopScope()
{
    // A plain counter without a lock: loops nest on the main thread only, and scopes end in
    // reverse order, so it always equals the number of open scopes.
    ++s_winKitModalDepth;
}

ModalLoopScope::~ModalLoopScope()
{
    --s_winKitModalDepth;
}

UINT CWindowWnd::ShowModal()
{
    // Runs the window until it is destroyed and returns the code given to Close. The result stays
    // 0 when the window goes without a queued WM_CLOSE. From the loop on only locals are safe to
    // use, since the object may have deleted itself.
    HWND self = _hwnd;
    if (!self)
        return 0;
    if (s_winKitModalDepth >= kModalLoopDepthLimit)
    {
        // Each loop ends only after the ones inside it, and each message that opens one more
        // takes more stack: past the limit the window goes unshown.
        logLine(LogSeverity::Error, "winkit: ShowModal of \"" + GetWindowClassName() + "\" inside " +
                                        std::to_string(s_winKitModalDepth) +
                                        " modal loops; the window is closed unshown");
        msgloop::destroyWindow(self);
        return 0;
    }
    const ModalLoopScope modal;
    HWND owner = msgloop::info(self).owner;
    // An owner that a loop outside this one holds stays held when this one ends.
    const bool ownerWasEnabled = !owner || msgloop::info(owner).enabled;
    // Copied into the object because route needs it when the close arrives, before this function
    // gets control back.
    _modalOwnerWasEnabled = ownerWasEnabled;
    ShowWindow(SW_SHOWNORMAL);
    if (owner)
    {
        // Disabled before the owner is told of the popup, so its handler already finds itself
        // blocked from input.
        winKitEnable(owner, false);
        msgloop::send(owner, WM_DUI_MODAL_POPUP, 0, static_cast<LPARAM>(self));
    }
    // The close code lands here: the object may be gone when the loop ends (a final message
    // that deletes it).
    UINT result = 0;
    // Points at a local of this call. route writes through it and clears it when the close message
    // arrives.
    _modalResult = &result;
    msgloop::ModalResult ended = msgloop::runModal([&] { return !msgloop::isWindow(self); });
    // The loop can also end through a quit message with the window still open. The pointer is
    // dropped then, so that a later close does not write into a stack frame that is gone.
    if (msgloop::isWindow(self))
        _modalResult = nullptr;
    // Covers the ends that route did not see, such as a window destroyed directly or a quit. After
    // an ordinary close it only repeats the same settings.
    if (owner && ownerWasEnabled)
    {
        winKitEnable(owner, true);
        winKitFocus(owner);
    }
    // The inner loop used up the quit message, so it is posted again, after the owner is restored,
    // for the loop outside to end as well.
    if (ended.quit)
        msgloop::postQuit(ended.quitCode);
    return result;
}

// --- WindowImplBase -------------------------------------------------------------------------

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::OnFinalMessage(HWND) {}

// The one entry for control events, used by real clicks and by the test driver alike. An override
// that does not call this base version no longer gets OnClick.
void WindowImplBase::Notify(TNotifyUI& msg)
{
    if (msg.sType == "click")
        OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

// Null means the class is unknown here too, and build then logs it and skips the element.
CControlUI* WindowImplBase::CreateControl(const std::string&)
{
    return nullptr;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Closing is turned into a WM_CLOSE and reported as handled. With bHandled false the command
    // goes on to CWindowWnd::HandleMessage, which starts the window move for SC_MOVE.
    if ((wParam & 0xFFF0) == msgloop::SC_CLOSE)
    {
        bHandled = true;
        msgloop::send(GetHWND(), msgloop::WM_CLOSE, 0, 0);
        return 0;
    }
    bHandled = false;
    (void)uMsg;
    (void)lParam;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

CControlUI* WindowImplBase::FindControl(const std::string& name) const
{
    // The walk does not stop at a hit, so with duplicate names the last control in skin order is
    // returned. An empty name finds nothing, since it would match every control without a name.
    CControlUI* found = nullptr;
    std::function<void(CControlUI&)> walk = [&](CControlUI& control)
    {
        if (control.GetName() == name)
            found = &control;
        for (auto& child : control.Children())
            walk(*child);
    };
    if (_kit && _kit->root && !name.empty())
        walk(*_kit->root);
    return found;
}

int WindowImplBase::SkinWidth() const
{
    // The requested width, which follows ResizeClient, not the size GTK gave the window; 0 once
    // the window is destroyed.
    return _kit ? _kit->width : 0;
}

int WindowImplBase::SkinHeight() const
{
    return _kit ? _kit->height : 0;
}

namespace
{

Json::Value winKitDescribe(WindowImplBase& window, WinKitWindow& kit)
{
    msgloop::WindowInfo info = msgloop::info(window.GetHWND());
    Json::Value out;
    out["caption"] = info.caption;
    out["className"] = info.className;
    out["requested"]["width"] = kit.width;
    out["requested"]["height"] = kit.height;
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(kit.window), &width, &height);
    out["real"]["width"] = width;
    out["real"]["height"] = height;
    out["visible"] = info.visible;
    out["enabled"] = info.enabled;
    out["minimised"] = info.minimised;
    // Set explicitly so that a window without controls gives an empty array instead of null.
    out["controls"] = Json::arrayValue;
    std::function<void(CControlUI&, bool)> walk = [&](CControlUI& control, bool parentVisible)
    {
        // The effective visibility, by the same rule the widgets follow, not the control's own
        // flag. The rectangle below is the layout's unclipped one.
        bool visible = parentVisible && WinKitTree::ownShown(control);
        Json::Value item;
        item["name"] = control.GetName();
        item["class"] = control.GetClass();
        item["text"] = control.GetText();
        RECT r = control.GetPos();
        item["rect"].append(r.left);
        item["rect"].append(r.top);
        item["rect"].append(r.right);
        item["rect"].append(r.bottom);
        item["visible"] = visible;
        item["value"] = control.GetValue();
        out["controls"].append(item);
        for (auto& child : control.Children())
            walk(*child, visible);
    };
    if (kit.root)
        walk(*kit.root, true);
    return out;
}

} // namespace

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Driver messages are taken before the custom handlers, so a derived class cannot swallow them
    // by accident. A message whose request is missing is ignored.
    if (uMsg == kWinKitDriverClick || uMsg == kWinKitDriverDescribe)
    {
        std::optional<WinKitRequest> request = winKitTakeRequest(wParam);
        if (!request)
            return 0;
        if (uMsg == kWinKitDriverClick)
        {
            if (CControlUI* control = FindControl(request->controlName))
            {
                TNotifyUI notify{"click", control};
                // Calls Notify directly instead of pressing the GTK button, so it works for a
                // control of any class and whether or not it is shown.
                Notify(notify);
            }
            return 0;
        }
        Json::StreamWriterBuilder writer;
        // No indentation makes the writer put the whole snapshot on one line.
        writer["indentation"] = "";
        if (request->reply && _kit)
            request->reply(Json::writeString(writer, winKitDescribe(*this, *_kit)));
        return 0;
    }
    bool handled = false;
    LRESULT result = 0;
    // System commands go to OnSysCommand only and everything else to HandleCustomMessage only.
    // Whichever ran decides through handled whether the default behaviour still follows.
    if (uMsg == msgloop::WM_SYSCOMMAND)
        result = OnSysCommand(uMsg, wParam, lParam, handled);
    else
        result = HandleCustomMessage(uMsg, wParam, lParam, handled);
    if (handled)
        return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool WindowImplBase::OnCreateContent(WinKitWindow& kit)
{
    // Folder and file are joined as they are, so a skin must be registered under exactly this
    // combined name. Returning false makes Create destroy the window again.
    std::string file = GetSkinFolder() + GetSkinFile();
    kit.skinName = file;
    auto it = winKitSkins().find(file);
    if (it == winKitSkins().end())
    {
        logLine(LogSeverity::Error, "winkit: skin \"" + file + "\" is not compiled in");
        return false;
    }
    // The parser recurses once per nested element: a deeper skin is refused before it runs.
    if (vorn::platform::xmlElementDepth(it->second) > kWinKitMaxParseDepth)
    {
        logLine(LogSeverity::Error, "winkit: skin \"" + file + "\" nests elements deeper than " +
                                        std::to_string(kWinKitMaxParseDepth) + "; not loaded");
        return false;
    }
    TiXmlDocument document;
    // The registered text is a view without a promised terminating zero, while the parser reads a
    // C string, so it works on a padded copy.
    std::string text(it->second);
    text.append(vorn::platform::kXmlParsePadding, '\0');
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* top = document.RootElement();
    if (document.Error() || !top || std::string(top->Value()) != "Window")
    {
        logLine(LogSeverity::Error, "winkit: skin \"" + file + "\" is not a Window skin");
        return false;
    }
    int size[2];
    winKitInts(top->Attribute("size"), size, 2);
    // A missing or broken size reads as 0 and becomes 1, because GTK has no empty window.
    kit.width = std::max(size[0], 1);
    kit.height = std::max(size[1], 1);
    int caption[4];
    winKitInts(top->Attribute("caption"), caption, 4);
    kit.caption = RECT{caption[0], caption[1], caption[2], caption[3]};
    int minimum[2];
    int maximum[2];
    winKitInts(top->Attribute("mininfo"), minimum, 2);
    winKitInts(top->Attribute("maxinfo"), maximum, 2);
    // Fixed means that the maximum equals the size and the minimum is either absent or the same.
    // With size 800,600 and maxinfo 800,600 a mininfo of 400,300 still leaves the window
    // resizable.
    kit.fixedSize = maximum[0] == kit.width && maximum[1] == kit.height &&
                    (minimum[0] == 0 || minimum[0] == kit.width) &&
                    (minimum[1] == 0 || minimum[1] == kit.height);
    WinKitBuilder builder{*this, kit};
    for (TiXmlElement* child = top->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        std::string cls = child->Value();
        if (winKitWindowResource(cls))
            continue;
        if (kit.root)
        {
            logLine(LogSeverity::Warning,
                    "winkit: skin \"" + file + "\": a second root \"" + cls + "\" skipped");
            continue;
        }
        // An unknown class leaves root null, so the next element gets its chance to become the
        // root.
        kit.root = builder.build(child, 0);
    }
    if (kit.root)
    {
        // Positions come first, since report compares them with the window and makeWidgets puts
        // the widgets there.
        builder.layout(*kit.root, RECT{0, 0, kit.width, kit.height});
        builder.report(*kit.root);
        builder.makeWidgets(*kit.root);
    }
    gtk_widget_set_size_request(kit.fixed, kit.width, kit.height);
    gtk_window_set_default_size(GTK_WINDOW(kit.window), kit.width, kit.height);
    gtk_window_set_resizable(GTK_WINDOW(kit.window), kit.fixedSize ? FALSE : TRUE);
    // Comes last, so the derived class finds every control with its widget and the window with its
    // final size.
    InitWindow();
    return true;
}

// --- free functions ---------------------------------------------------------------------------

void RegisterSkin(std::string_view fileName, std::string_view text)
{
    // Only the view is stored, and it is looked up when a window is created, so a replacement does
    // not affect windows that are already open.
    winKitSkins()[std::string(fileName)] = text;
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, uint32_t)
{
    // A null text or caption counts as empty. The conversion comes before the checks because their
    // log lines quote the text.
    std::string body = vorn::platform::utf16ToUtf8(text ? text : u"");
    std::string title = vorn::platform::utf16ToUtf8(caption ? caption : u"");
    if (!winKitOnMainThread())
    {
        logLine(LogSeverity::Error, "winkit: MessageBoxW \"" + body + "\" off the main thread");
        return 0;
    }
    if (s_winKitModalDepth >= kModalLoopDepthLimit)
    {
        logLine(LogSeverity::Error, "winkit: MessageBoxW \"" + body + "\" inside " +
                                        std::to_string(s_winKitModalDepth) + " modal loops; not shown");
        return 0;
    }
    if (!winKitStartGtk(("MessageBoxW \"" + body + "\"").c_str()))
        return 0;
    const ModalLoopScope modal;
    GtkWindow* parent = nullptr;
    (void)owner;
    // The text goes in through "%s", since GTK takes a printf format here and a percent sign in
    // the message would otherwise be read as one.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                               "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The window manager's close destroys a dialog by default: the reference keeps it valid
    // until the box takes it down itself.
    g_object_ref(dialog);
    bool answered = false;
    // Any response ends the loop, closing the dialog included. The handler only sets a flag, and
    // the dialog is destroyed after the loop has returned.
    g_signal_connect(dialog, "response",
                     G_CALLBACK((+[](GtkDialog*, gint, gpointer data) { *static_cast<bool*>(data) = true; })),
                     &answered);
    gtk_widget_show_all(dialog);
    msgloop::ModalResult ended = msgloop::runModal([&] { return answered; });
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // Passed on after the dialog is down, as in ShowModal, so the outer loop ends too.
    if (ended.quit)
        msgloop::postQuit(ended.quitCode);
    return IDOK;
}

bool PostDriverClick(HWND window, const std::string& controlName)
{
    // The request keeps its own copy of the name, so the caller's string may go before the
    // window's thread gets to it. No reply is set, and the result says only that the message was
    // posted, not that the control exists.
    return winKitPostRequest(window, kWinKitDriverClick, WinKitRequest{controlName, {}},
                             "click on \"" + controlName + "\"");
}

bool PostDriverDescribe(HWND window, std::function<void(const std::string&)> reply)
{
    // The reply is moved into the request and runs later on the window's thread, so what it
    // captures must stay valid until then. If the window goes before the message is handled, it is
    // not called.
    return winKitPostRequest(window, kWinKitDriverDescribe, WinKitRequest{{}, std::move(reply)}, "describe");
}

} // namespace DuiLib
