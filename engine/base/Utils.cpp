/*
 * Collects the engine's helper functions for frame captures, digests, hex and base64 text, number
 * parsing, scene lookups, sprites made from encoded images, time and blend factors. A capture
 * request only registers a listener for a draw event of the Director and records it in a
 * function-local static; when the event fires, the listener first takes itself out of that record
 * and then draws or reads the pixels. Saving a screen capture goes on from there to a job worker
 * and returns to the main thread with the answer. Digests run through a start, update and finish
 * sequence on one OpenSSL context, with both the memory and the file form sharing the first and
 * last steps. The number parsers share one locale-free routine for doubles and one clamping
 * routine for 32-bit integers.
 */
#include "engine/base/Utils.h"

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Base64.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ax::utils
{

namespace
{

// Lists the white space of the "C" locale by hand, because std::isspace follows the process
// locale.
bool utilsIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decides whether "0x" really opens a hexadecimal number; without a digit after it, only the "0"
// is read.
bool utilsIsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars leaves the value alone when the number is out of range, where atof gives
// infinity (overflow) or zero (underflow). Tell them apart by the number's order of
// magnitude: digits before the point and the written exponent, in the radix of the
// exponent (2 for hex, which counts 4 per digit).
bool utilsOverflows(std::string_view number, bool hex)
{
    // In hexadecimal 'e' is an ordinary digit, so the exponent can only be found by its 'p'.
    const char exponentMark = hex ? 'p' : 'e';
    size_t exponentAt = number.size();
    for (size_t i = 0; i < number.size(); ++i)
    {
        // 'a' - 'A' is the distance between the cases, so this also matches 'E' or 'P'.
        if (number[i] == exponentMark || number[i] == exponentMark - ('a' - 'A'))
        {
            exponentAt = i;
            break;
        }
    }
    std::string_view mantissa = number.substr(0, exponentAt);

    int64_t exponent = 0;
    if (exponentAt < number.size())
    {
        size_t i = exponentAt + 1;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
        {
            // Further digits are dropped once the exponent reaches a billion. That is far outside
            // the range of a double already, and it keeps a long row of digits from overflowing
            // the 64-bit value.
            if (exponent < 1000000000)
                exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }

    // A mantissa without a point counts as having it after its last digit.
    size_t point = mantissa.find('.');
    if (point == std::string_view::npos)
        point = mantissa.size();
    int64_t magnitude = 0;
    for (size_t i = 0; i < mantissa.size(); ++i)
    {
        // Zeros ahead of the first significant digit carry no magnitude. In "123.4" the point is
        // at 3 and the digit at 0, which gives 2; in "0.00123" the point is at 1 and the digit at
        // 4, which gives -3.
        if (i == point || mantissa[i] == '0')
            continue;
        // The first significant digit sets the magnitude.
        magnitude = i < point ? static_cast<int64_t>(point - i - 1) : -static_cast<int64_t>(i - point);
        break;
    }
    // The sign is enough, since this is only asked about numbers already known to be out of range,
    // whose magnitude lies far from zero on either side. "1.5e400" gives 0 + 400 and so overflow;
    // "0.001e-400" gives -3 - 400 and so underflow.
    return (hex ? magnitude * 4 : magnitude) + exponent > 0;
}

// What the C library's atof does with "C" locale rules.
double utilsParseDouble(const char* p, const char* end)
{
    while (p < end && utilsIsSpace(*p))
        ++p;
    // The sign is taken off here and put back at the end, because from_chars accepts no leading
    // '+'. This also lets the overflow test work on unsigned text.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // from_chars would take a second '-' as the sign; atof takes no number there.
    if (p == end || *p == '+' || *p == '-')
        return 0.0;

    bool hex = false;
    // from_chars does not accept the "0x" prefix even in hex format, so it is skipped here. A
    // digit must follow, directly or after a point: "0x.8" is hexadecimal, while "0xg" stays
    // decimal and reads as 0.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        const char* digits = p + 2;
        if (utilsIsHexDigit(digits[0]) ||
            (digits[0] == '.' && digits + 1 < end && utilsIsHexDigit(digits[1])))
        {
            hex = true;
            p = digits;
        }
    }

    double value = 0.0;
    auto result = std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // For an out-of-range number ptr still marks the end of the matched text, so the view
        // covers the number alone and not what follows it.
        std::string_view number(p, static_cast<size_t>(result.ptr - p));
        value = utilsOverflows(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
    {
        // No number at the start of the text gives 0, as atof does.
        value = 0.0;
    }
    // Negating the finished value also gives "-0" its negative zero and an overflow below zero its
    // negative infinity.
    return negative ? -value : value;
}

} // namespace

double atof(const char* str)
{
    if (str == nullptr)
        return 0.0;
    // The fixed buffer bounds the work on long text: strnlen stops after 255 bytes, which leaves
    // one for the terminator.
    char buffer[256];
    size_t length = strnlen(str, sizeof(buffer) - 1);
    std::memcpy(buffer, str, length);
    buffer[length] = '\0';
    // Keep at most 7 digits after the point.
    const void* point = std::memchr(buffer, '.', length < 248 ? length : 248);
    if (point != nullptr)
    {
        // The cut lands just after the seventh decimal: in "3.123456789" the point is at 1, the
        // cut at 9, and "3.1234567" remains. As the point is searched for in the first 248 bytes
        // only, the cut is at most 247 + 8 = 255, the last index of the buffer.
        size_t cut = static_cast<size_t>(static_cast<const char*>(point) - buffer) + 8;
        if (cut < length)
        {
            buffer[cut] = '\0';
            length = cut;
        }
    }
    return utilsParseDouble(buffer, buffer + length);
}

// Passes the end along with the start, so the view needs no terminating zero and no buffer limits
// its length.
double strtod(std::string_view text)
{
    return utilsParseDouble(text.data(), text.data() + text.size());
}

// Captures

namespace
{

// Node identity hashed with FNV-1a over the pointer's bytes.
struct UtilsNodeHash
{
    // Folds in the address one byte at a time, XOR before multiply. Equal pointers have equal
    // bytes and so equal hashes; the contents of the node are never looked at.
    size_t operator()(const Node* node) const
    {
        uint64_t hash = 14695981039346656037ull;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&node);
        for (size_t i = 0; i < sizeof(node); ++i)
        {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

// Hands out the slot by reference, so that the request can fill it and the listener can clear it.
// Null means that no screen capture is pending.
EventListenerCustom*& utilsPendingScreenCapture()
{
    static EventListenerCustom* listener = nullptr;
    return listener;
}

// One entry for each node with a capture pending, keyed by address. captureNode adds it and the
// listener erases it when it fires.
std::unordered_map<const Node*, EventListenerCustom*, UtilsNodeHash>& utilsPendingNodeCaptures()
{
    static std::unordered_map<const Node*, EventListenerCustom*, UtilsNodeHash> captures;
    return captures;
}

RefPtr<Image> utilsImageFromScreen(const backend::PixelBufferDescriptor& pixels)
{
    // Negative sizes count as 0, and the product is taken in 64 bits so that large sizes do not
    // overflow an int. At four bytes a pixel, 100 by 50 needs 20000 bytes; a shorter buffer gives
    // no image, since initWithRawData is told the full width and height.
    const uint64_t needed = static_cast<uint64_t>(std::max(pixels.width, 0)) *
                            static_cast<uint64_t>(std::max(pixels.height, 0)) * 4u;
    if (pixels.data.isNull() || needed == 0 || pixels.data.getSize() < needed)
        return nullptr;
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initWithRawData(pixels.data.getBytes(), static_cast<int64_t>(pixels.data.getSize()),
                                pixels.width, pixels.height, 8, false))
        return nullptr;
    return image;
}

// Posts the answer through the scheduler when there is one and otherwise calls back at once on the
// current thread. The posted closure owns copies of the callback and the path, so the view passed
// to the callback is valid only during that call.
void utilsAnswerOnMainThread(const std::function<void(bool, std::string_view)>& callback, bool succeeded,
                             const std::string& fullPath)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (scheduler)
        scheduler->runOnAxonThread([callback, succeeded, fullPath] { callback(succeeded, fullPath); });
    else
        callback(succeeded, fullPath);
}

// Draws the node into a texture of its content size, draws that into a second texture when a scale
// is asked for, and then requests the image. If a texture or the sprite can't be made, the
// callback gets a null image instead.
void utilsCaptureNodeNow(Node* node, const std::function<void(RefPtr<Image>)>& imageCallback, float scale)
{
    Director* director = Director::getInstance();
    const Size size = node->getContentSize();
    director->setNextDeltaTimeZero(true);

    RenderTexture* finalTexture =
        RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                              backend::PixelFormat::RGBA8, backend::PixelFormat::D24S8);
    if (!finalTexture)
    {
        imageCallback(nullptr);
        return;
    }

    // The node is moved so that its lower left corner sits at the texture's origin. With an anchor
    // of (0.5, 0.5) and a size of 200 by 100 that position is (100, 50); a node that ignores its
    // anchor goes to (0, 0). The old position must be put back, since the node goes on being used
    // in its scene.
    const Vec2 savedPosition = node->getPosition();
    const Vec2 anchor = node->isIgnoreAnchorPointForPosition() ? Vec2(0.0f, 0.0f) : node->getAnchorPoint();
    node->setPosition(anchor.x * size.width, anchor.y * size.height);
    finalTexture->begin();
    node->visit();
    finalTexture->end();
    node->setPosition(savedPosition);

    // A scale within a millionth of 1 skips the second pass, and the first texture is used as it
    // is.
    if (std::fabs(scale - 1.0f) >= 1e-6f)
    {
        Sprite* sprite = Sprite::createWithTexture(finalTexture->getSprite()->getTexture(),
                                                   Rect(0.0f, 0.0f, size.width, size.height));
        // The cast drops fractions: a width of 101 at scale 0.5 gives 50 pixels.
        RenderTexture* scaled =
            RenderTexture::create(static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                                  backend::PixelFormat::RGBA8, backend::PixelFormat::D24S8);
        if (!sprite || !scaled)
        {
            imageCallback(nullptr);
            return;
        }
        // Anchored at its corner, the sprite scales away from the origin and fills the smaller or
        // larger texture exactly from there.
        sprite->setAnchorPoint(Vec2(0.0f, 0.0f));
        sprite->setFlippedY(true);
        sprite->setScale(scale);
        scaled->begin();
        sprite->visit();
        scaled->end();
        finalTexture = scaled;
    }

    // Both passes have to be recorded before the renderer runs, and the renderer has to run before
    // the image is requested from the texture.
    director->getRenderer()->render();
    finalTexture->newImage(imageCallback, false);
}

} // namespace

// The slot is tested before the listener is added, so a second request in the same frame leaves
// the first one untouched.
void captureScreen(std::function<void(RefPtr<Image>)> afterCaptured)
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher || !afterCaptured)
        return;
    EventListenerCustom*& pending = utilsPendingScreenCapture();
    if (pending)
    {
        AXLOGW("{}Warning: CaptureScreen has been called already, don't call more than once in one frame.\n");
        return;
    }
    pending = dispatcher->addCustomEventListener(
        Director::EVENT_AFTER_DRAW,
        [callback = std::move(afterCaptured)](EventCustom*)
        {
            Director* director = Director::getInstance();
            // The listener is removed and the slot cleared before the callback runs. The capture
            // thus happens for one frame only, and the callback may itself request the next one.
            EventListenerCustom*& listener = utilsPendingScreenCapture();
            director->getEventDispatcher()->removeEventListener(listener);
            listener = nullptr;
            Renderer* renderer = director->getRenderer();
            if (!renderer)
            {
                callback(nullptr);
                return;
            }
            renderer->readPixels(renderer->getDefaultRenderTarget(),
                                 [&callback](const backend::PixelBufferDescriptor& pixels)
                                 { callback(utilsImageFromScreen(pixels)); });
        });
}

// Builds on the image form: the path is settled now, the image arrives after the draw, a job
// writes the file and the scheduler brings the result back. As the image form does the
// registering, its limit of one pending capture holds here too.
void captureScreen(std::function<void(bool, std::string_view)> afterCaptured, std::string_view fileName)
{
    if (!afterCaptured)
        return;
    FileUtils* fileUtils = FileUtils::getInstance();
    std::string fullPath = fileUtils->isAbsolutePath(fileName)
                               ? std::string(fileName)
                               : fileUtils->getWritablePath() + std::string(fileName);
    captureScreen(
        [callback = std::move(afterCaptured), fullPath](RefPtr<Image> image)
        {
            if (!image)
            {
                AXLOGE("{}utils: captureScreen read no image, \"{}\" is not saved\n", fullPath);
                utilsAnswerOnMainThread(callback, false, fullPath);
                return;
            }
            Director* director = Director::getInstance();
            JobSystem* jobs = director->getJobSystem();
            Scheduler* scheduler = director->getScheduler();
            // The image goes back to the main thread to be let go: object counts are not atomic.
            auto save = [image, callback, fullPath, scheduler]() mutable
            {
                const bool saved = image->saveToFile(fullPath, true);
                // The enclosing lambda is mutable so that these moves really empty the worker's
                // closure. In a const closure they would copy, and the worker would still hold a
                // reference to the image.
                scheduler->runOnAxonThread([image = std::move(image), callback = std::move(callback),
                                            fullPath, saved] { callback(saved, fullPath); });
            };
            // No job system, no scheduler or a refused job all end in the failure answer below.
            // The job captured copies of the callback and the path, so both are still usable here
            // after the move.
            if (jobs && scheduler && jobs->enqueue(std::move(save)))
                return;
            AXLOGE("{}utils: captureScreen could not queue the save of \"{}\"\n", fullPath);
            utilsAnswerOnMainThread(callback, false, fullPath);
        });
}

// Registers for the event before the draw, so the node is rendered to its own texture ahead of the
// frame. The map allows captures of different nodes in one frame but only one for each node.
void captureNode(Node* startNode, std::function<void(RefPtr<Image>)> imageCallback, float scale)
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher || !imageCallback)
        return;
    if (!startNode)
    {
        AXLOGE("{}utils: captureNode of a null node\n");
        return;
    }
    auto& pending = utilsPendingNodeCaptures();
    if (pending.find(startNode) != pending.end())
    {
        AXLOGW("{}Warning: current node has been captured already\n");
        return;
    }
    pending[startNode] = dispatcher->addCustomEventListener(
        Director::EVENT_BEFORE_DRAW,
        // The pending capture holds the node: a script may remove it before the frame is drawn.
        [node = RefPtr<Node>(startNode), callback = std::move(imageCallback), scale](EventCustom*)
        {
            auto& captures = utilsPendingNodeCaptures();
            // The entry is erased before the capture is made, so the callback may ask for the same
            // node again. The listener is read from the entry first, because erasing invalidates
            // the iterator.
            auto entry = captures.find(node.get());
            if (entry != captures.end())
            {
                Director::getInstance()->getEventDispatcher()->removeEventListener(entry->second);
                captures.erase(entry);
            }
            utilsCaptureNodeNow(node.get(), callback, scale);
        });
}

// Digests

namespace
{

// Looks the digest up in OpenSSL's name table, which is filled once even with several threads
// calling. The name is copied because the C function needs a terminated string. The result belongs
// to OpenSSL and must not be freed.
const EVP_MD* utilsFindDigest(std::string_view algorithm)
{
    static std::once_flag loaded;
    std::call_once(loaded, [] { OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr); });
    const std::string name(algorithm);
    const EVP_MD* digest = EVP_get_digestbyname(name.c_str());
    if (!digest)
        AXLOGW("{}utils: no digest named \"{}\"\n", name);
    return digest;
}

// Closes the digest, after which the context takes no more data without a new start. OpenSSL
// reports the real length: MD5 fills 16 bytes, giving 32 hex characters or a 16-byte string that
// may contain zeros.
std::string utilsFinishDigest(EVP_MD_CTX* context, bool toHex)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return {};
    if (toHex)
        return bytesToHex(digest, length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Lets a unique_ptr own the context, so that each early return in the digest functions frees it.
struct UtilsDigestContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using UtilsDigestContext = std::unique_ptr<EVP_MD_CTX, UtilsDigestContextFree>;

// Returns a context ready for updates, or null after a log line. If initialising fails, the
// context already allocated is freed on the way out.
UtilsDigestContext utilsStartDigest(std::string_view algorithm)
{
    const EVP_MD* digest = utilsFindDigest(algorithm);
    if (!digest)
        return nullptr;
    UtilsDigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1)
    {
        AXLOGW("{}utils: digest \"{}\" failed to start\n", algorithm);
        return nullptr;
    }
    return context;
}

} // namespace

std::string digestBytes(const void* data, size_t length, std::string_view algorithm, bool toHex)
{
    UtilsDigestContext context = utilsStartDigest(algorithm);
    if (!context)
        return {};
    // Null data is accepted with a length of 0 and gives the digest of empty input; with any other
    // length the result is an empty string.
    if (length > 0 && (!data || EVP_DigestUpdate(context.get(), data, length) != 1))
        return {};
    return utilsFinishDigest(context.get(), toHex);
}

// Feeds the file to the digest piece by piece, so memory use depends on the chunk size and not on
// the file. The chunk size doesn't change the digest as long as it is above 0.
std::string digestFile(std::string_view fileName, std::string_view algorithm, int chunkSize, bool toHex)
{
    if (chunkSize < 0)
    {
        AXLOGW("{}utils: digest of \"{}\" refused the chunk size {} (expected 0 or more)\n", fileName,
               chunkSize);
        return {};
    }
    std::unique_ptr<IFileStream> stream =
        FileUtils::getInstance()->openFileStream(fileName, IFileStream::Mode::Read);
    if (!stream || !stream->isOpen())
    {
        AXLOGW("{}utils: can't open \"{}\" to digest it\n", fileName);
        return {};
    }
    std::vector<unsigned char> chunk(static_cast<size_t>(chunkSize));
    UtilsDigestContext context = utilsStartDigest(algorithm);
    if (!context)
        return {};
    if (chunkSize > 0)
    {
        int64_t count = 0;
        // A read may return less than a full chunk, so only the bytes counted are added; the rest
        // of the buffer still holds older data.
        while ((count = stream->read(chunk.data(), static_cast<unsigned int>(chunkSize))) > 0)
            if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(count)) != 1)
                return {};
    }
    return utilsFinishDigest(context.get(), toHex);
}

std::string getStringMD5Hash(std::string_view text)
{
    return digestBytes(text.data(), text.size(), "md5", true);
}

std::string getFileMD5Hash(std::string_view fileName, int chunkSize)
{
    return digestFile(fileName, "md5", chunkSize, true);
}

std::string bytesToHex(const void* data, size_t length, int delimiter, bool withPrefix)
{
    static constexpr char digits[] = "0123456789abcdef";
    // The delimiter is an int so that -1 can mean none while each character value, zero included,
    // remains usable.
    const bool delimited = delimiter != -1;
    std::string text;
    if (!data)
        return text;
    // Reserves the exact length up front. Bytes 0a and ff with ':' and the prefix give
    // "0x0a:0xff:", which is 2 * 2 + 3 * 2 = 10 characters.
    text.reserve((withPrefix ? 2 * length : 0) + (delimited ? 3 : 2) * length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        if (withPrefix)
            text += "0x";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
        if (delimited)
            text += static_cast<char>(delimiter);
    }
    return text;
}

// Base64

int base64Encode(const uint8_t* in, size_t length, char** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!in || length == 0)
        return 0;
    const size_t characters = base64::encodedLength(length);
    // Keeps the returned count within an int and leaves room for the terminator.
    if (characters >= static_cast<size_t>(INT_MAX))
    {
        AXLOGE("{}utils: base64Encode of {} bytes is too large\n", length);
        return 0;
    }
    auto* text = static_cast<char*>(std::malloc(characters + 1));
    if (!text)
        throw std::bad_alloc();
    const size_t written = base64::encode(text, in, length);
    text[written] = '\0';
    *out = text;
    return static_cast<int>(written);
}

std::string base64Encode(std::string_view bytes)
{
    // Sized by encodedLength first and then cut to what was really written, as encode writes
    // straight into the string.
    std::string text(base64::encodedLength(bytes.size()), '\0');
    const size_t written =
        base64::encode(text.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    text.resize(written);
    return text;
}

namespace
{

// Room for every group of four characters, also a last group without padding.
size_t utilsDecodedCapacity(size_t length)
{
    // Rounds up to whole groups of three bytes: 6 characters give 3 * (9 / 4) = 6 bytes, more than
    // the 4 they can hold. Callers use the decoded count, not this capacity.
    return 3 * ((length + 3) / 4);
}

} // namespace

int base64Decode(const char* in, size_t length, uint8_t** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!in || length < 4)
        return 0;
    const size_t capacity = utilsDecodedCapacity(length);
    if (capacity >= static_cast<size_t>(INT_MAX))
    {
        AXLOGE("{}utils: base64Decode of {} characters is too large\n", length);
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(std::malloc(capacity));
    if (!bytes)
        throw std::bad_alloc();
    const size_t decoded = base64::decode(bytes, in, length);
    // With nothing decoded the buffer is freed here and out stays null, so the caller has
    // something to free only when the count is above 0.
    if (decoded == 0)
    {
        std::free(bytes);
        return 0;
    }
    *out = bytes;
    return static_cast<int>(decoded);
}

Data base64Decode(std::string_view text)
{
    Data bytes;
    if (text.size() < 4)
        return bytes;
    // The capacity is an upper bound, so the data is shrunk to the decoded count afterwards.
    bytes.resize(utilsDecodedCapacity(text.size()));
    const size_t decoded = base64::decode(bytes.getBytes(), text.data(), text.size());
    bytes.resize(decoded);
    return bytes;
}

// Text and numbers

int32_t parseInteger(const char* text, const char** end)
{
    char* stop = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old value would make a
    // good number look out of range.
    errno = 0;
    long long value = std::strtoll(text, &stop, 10);
    if (end != nullptr)
        *end = stop;
    // long is 64 bits here: a number past 32 bits clamps as it would at 32.
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
    {
        // Cleared again so that the handled overflow isn't mistaken for an error by later code
        // that checks errno.
        errno = 0;
        // strtoll's stop lies after the number but the text may open with white space, which is
        // skipped to quote the number alone.
        const char* start = text;
        while (start < stop && std::isspace(static_cast<unsigned char>(*start)))
            ++start;
        // A line per number, quoting no more than a number needs: the text around it may be
        // a whole file of them.
        constexpr size_t kQuoted = 32;
        const std::string_view number(start, static_cast<size_t>(stop - start));
        AXLOGW("{}{}{} contains out of range integers\n", number.substr(0, kQuoted),
               number.size() > kQuoted ? "..." : "");
        // "99999999999" becomes 2147483647. Numbers past 64 bits arrive already clamped by strtoll
        // and end at the same limits.
        value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

std::vector<int32_t> parseIntegers(std::string_view text)
{
    std::vector<int32_t> values;
    if (text.empty())
        return values;
    // strtol needs a terminated text; a view need not be.
    const std::string copy(text);
    const char* position = copy.c_str();
    const char* const end = position + copy.size();
    while (position < end)
    {
        const char* stop = nullptr;
        const int32_t value = parseInteger(position, &stop);
        // No progress means no number starts here; without this check the loop would never end. "1
        // 2,3" yields 1 and 2 and stops at the comma, and trailing white space ends the loop the
        // same way.
        if (stop == position)
            break;
        values.push_back(value);
        position = stop;
    }
    return values;
}

uint32_t packFourChars(std::string_view text)
{
    if (text.empty() || text[0] != '#')
        return 0xFFFFFFFFu;
    uint32_t value = 0;
    const size_t count = std::min<size_t>(text.size() - 1, 4);
    // "#AB" gives 0x41 | 0x42 << 8 = 0x4241, and a lone "#" gives 0. The cast to unsigned char
    // keeps bytes above 0x7F from spreading their sign over the higher bytes.
    for (size_t i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(text[1 + i])) << (8 * i);
    return value;
}

int32_t nextPowerOfTwo(int32_t x)
{
    // Wrapping arithmetic, as 32-bit registers do; the shifts are arithmetic.
    int32_t y = static_cast<int32_t>(static_cast<uint32_t>(x) - 1u);
    // Copies the highest set bit into each lower one, so that adding 1 carries to the next power.
    // For 5, y starts as 4 (100), becomes 7 (111) and gives 8. Starting from x - 1 is what lets 8
    // stay 8. For 0, y is -1 and the sum wraps to 0; above 2^30 the result wraps to INT32_MIN.
    y |= y >> 1;
    y |= y >> 2;
    y |= y >> 4;
    y |= y >> 8;
    y |= y >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(y) + 1u);
}

// Scene graph

Node* findChild(Node* node, std::string_view name)
{
    if (!node || name.empty())
        return nullptr;
    // The direct children are all tried before any recursion, so a child wins over an earlier
    // sibling's descendant of the same name. The starting node itself isn't compared.
    if (Node* child = node->getChildByName(name))
        return child;
    for (Node* child : node->getChildren())
        if (Node* found = findChild(child, name))
            return found;
    return nullptr;
}

std::vector<Node*> findChildren(const Node& node, std::string_view name)
{
    std::vector<Node*> found;
    node.enumerateChildren(name,
                           [&found](Node* child)
                           {
                               // Returning false lets the enumeration go on; true would end it at
                               // the first match.
                               found.push_back(child);
                               return false;
                           });
    return found;
}

namespace
{

void utilsMergeRect(Rect& into, const Rect& other)
{
    // All four edges are worked out before the assignment, since they are read from the rectangle
    // being replaced. (10, 10, 20, 20) merged with (50, 0, 10, 10) gives (10, 0, 50, 30).
    const float minX = std::min(into.getMinX(), other.getMinX());
    const float minY = std::min(into.getMinY(), other.getMinY());
    const float maxX = std::max(into.getMaxX(), other.getMaxX());
    const float maxY = std::max(into.getMaxY(), other.getMaxY());
    into = Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

Rect getCascadeBoundingBox(Node* node)
{
    Rect box;
    if (!node)
        return box;
    // Marks whether box holds a real rectangle yet. Merging into the initial empty one would
    // stretch the result to the origin.
    bool haveBox = false;
    auto add = [&](const Rect& rect)
    {
        if (haveBox)
            utilsMergeRect(box, rect);
        else
            box = rect;
        haveBox = true;
    };
    for (Node* child : node->getChildren())
    {
        // A hidden child is skipped with its whole subtree. The node passed in isn't tested, so a
        // hidden node still gets a box.
        if (!child || !child->isVisible())
            continue;
        const Rect childBox = getCascadeBoundingBox(child);
        if (childBox.size.width > 0.0f && childBox.size.height > 0.0f)
            add(childBox);
    }
    const Size& size = node->getContentSize();
    // Only the node's own content needs the transform, as the boxes from the recursion are in
    // world space already.
    if (size.width > 0.0f && size.height > 0.0f)
        add(RectApplyAffineTransform(Rect(0.0f, 0.0f, size.width, size.height),
                                     node->getNodeToWorldAffineTransform()));
    return box;
}

namespace
{

// Null with the image's own log line when the text holds no readable image.
Image* utilsImageFromBase64(const char* base64String)
{
    uint8_t* bytes = nullptr;
    const int length = base64String ? base64Decode(base64String, std::strlen(base64String), &bytes) : 0;
    if (length <= 0)
    {
        AXLOGW("{}utils: no base64 image data to make a sprite from\n");
        return nullptr;
    }
    auto* image = new Image();
    // The image takes the buffer over, also when it fails.
    if (!image->initWithImageData(bytes, length, true))
    {
        image->release();
        return nullptr;
    }
    return image;
}

} // namespace

Sprite* spriteFromBase64(const char* base64String)
{
    Image* image = utilsImageFromBase64(base64String);
    if (!image)
        return nullptr;
    auto* texture = new Texture2D();
    // The image is needed only until the texture is initialised from it and is released either
    // way. The texture's own reference is dropped at the end, after the sprite has had the chance
    // to take one.
    const bool made = texture->initWithImage(image);
    image->release();
    Sprite* sprite = nullptr;
    if (made)
    {
        texture->setAliasTexParameters();
        sprite = Sprite::createWithTexture(texture);
    }
    texture->release();
    return sprite;
}

Sprite* cachedSpriteFromBase64(const char* base64String, const char* key)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache || !key)
        return nullptr;
    Texture2D* texture = cache->getTextureForKey(key);
    // With the key already cached, the base64 text isn't decoded or even looked at, so the first
    // image stored under a key decides what later calls show.
    if (!texture)
    {
        Image* image = utilsImageFromBase64(base64String);
        if (!image)
            return nullptr;
        texture = cache->addImage(image, key);
        image->release();
        if (!texture)
            return nullptr;
    }
    return Sprite::createWithTexture(texture);
}

std::array<float, 12> normalMatrixOf(const Mat4& mv)
{
    // Works on a copy, so the caller's matrix keeps its translation. With a pure scale of (2, 1,
    // 1) the first column comes out as (0.5, 0, 0, 0), which keeps normals perpendicular to the
    // stretched surface.
    Mat4 m = mv;
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.inverse();
    m.transpose();
    return {m.m[0], m.m[1], m.m[2], 0.0f, m.m[4], m.m[5], m.m[6], 0.0f, m.m[8], m.m[9], m.m[10], 0.0f};
}

// Time and process

double gettime()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Whole seconds and the rest are converted separately: 12345678 microseconds give 12 +
    // 0.345678. The clock's starting point is arbitrary, so only differences between two readings
    // mean anything.
    return static_cast<double>(micros / 1000000) + static_cast<double>(micros % 1000000) / 1000000.0;
}

int64_t getTimeInMilliseconds()
{
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    // Fractions of a millisecond are dropped: 12345678 microseconds give 12000 + 345 = 12345.
    return micros / 1000000 * 1000 + micros % 1000000 / 1000;
}

void terminateProcess()
{
    ::_exit(15);
}

// Blend factors

backend::BlendFactor toBackendBlendFactor(int factor)
{
    using backend::BlendFactor;
    switch (factor)
    {
    case 0:
        return BlendFactor::ZERO;
    case 0x300:
        return BlendFactor::SRC_COLOR;
    case 0x301:
        return BlendFactor::ONE_MINUS_SRC_COLOR;
    case 0x302:
        return BlendFactor::SRC_ALPHA;
    case 0x303:
        return BlendFactor::ONE_MINUS_SRC_ALPHA;
    case 0x304:
        return BlendFactor::DST_ALPHA;
    case 0x305:
        return BlendFactor::ONE_MINUS_DST_ALPHA;
    case 0x306:
        return BlendFactor::DST_COLOR;
    case 0x307:
        return BlendFactor::ONE_MINUS_DST_COLOR;
    case 0x308:
        return BlendFactor::SRC_ALPHA_SATURATE;
    case 0x8003:
        return BlendFactor::CONSTANT_ALPHA;
    case 0x8004:
        return BlendFactor::ONE_MINUS_CONSTANT_ALPHA;
    case 0x8005:
        return BlendFactor::BLEND_COLOR;
    // Also the way 1 is handled, as it has no case of its own.
    default:
        return BlendFactor::ONE;
    }
}

int toGLBlendFactor(backend::BlendFactor factor)
{
    return static_cast<int>(backend::UtilsGL::toGLBlendFactor(factor));
}

} // namespace ax::utils
