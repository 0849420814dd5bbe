#include "player_ui/SkinImages.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> decodedImages{0};

uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct PngHeader
{
    int width = 0, height = 0;
    bool alpha = false;
};

// Size and alpha as the GUI library's PNG loader gives them: an alpha channel, or a
// transparency chunk (which comes before the image data), makes an ARGB image; anything
// else an RGB one. False for data that is not a plain PNG.
bool readPngHeader(const char* data, int size, PngHeader& header)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data == nullptr || size < 33)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto length = static_cast<size_t>(size);
    if (std::memcmp(bytes, signature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;

    const auto width = bigEndian32(bytes + 16);
    const auto height = bigEndian32(bytes + 20);
    const int colourType = bytes[25];
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return false;

    bool alpha = (colourType & 4) != 0;
    for (size_t at = 8; !alpha && at + 8 <= length;)
    {
        const size_t chunkLength = bigEndian32(bytes + at);
        if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0)
            break;
        if (std::memcmp(bytes + at + 4, "tRNS", 4) == 0)
            alpha = true;
        if (chunkLength > length - at - 8)
            return false;
        at += 12 + chunkLength;
    }

    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.alpha = alpha;
    return true;
}

// Pixels that are decoded when first asked for, then held for as long as the image lives.
class DeferredPngPixels : public juce::ImagePixelData
{
public:
    DeferredPngPixels(const char* pngData, int pngSize, const PngHeader& header)
        : juce::ImagePixelData(header.alpha ? juce::Image::ARGB : juce::Image::RGB, header.width,
                               header.height)
        , data(pngData)
        , size(pngSize)
    {
        userData.set("originalImageHadAlpha", header.alpha);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return pixels().createLowLevelContext();
    }

    Ptr clone() override { return pixels().clone(); }

    // What the decoded pixels' own type is, without decoding them.
    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        pixels().initialiseBitmapData(bitmap, x, y, mode);
    }

    bool isDecoded() const noexcept { return decodedFlag.load(); }

private:
    juce::ImagePixelData& pixels()
    {
        std::call_once(
            decodeOnce,
            [this]
            {
                auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
                ++decodedImages;
                // Damaged data shows as a clear image of the header's size.
                if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
                    image =
                        juce::Image(pixelFormat, width, height, true, juce::SoftwareImageType());
                else if (image.getFormat() != pixelFormat)
                    image = image.convertedToFormat(pixelFormat);
                decoded = image;
                decodedFlag = true;
            });
        return *decoded.getPixelData();
    }

    const char* data;
    int size;
    std::once_flag decodeOnce;
    juce::Image decoded;
    std::atomic<bool> decodedFlag{false};
};

// The threads of decodeAhead, joined when the process ends.
class AheadDecoders
{
public:
    ~AheadDecoders()
    {
        for (auto& t : threads)
            t.join();
    }

    void start(const juce::Image& image)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        try
        {
            threads.emplace_back(
                [image] {
                    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
                });
        }
        catch (const std::system_error&)
        {
            // No thread: the image is decoded when it is painted.
        }
    }

private:
    std::mutex mutex;
    std::vector<std::thread> threads;
};
} // namespace

juce::Image SkinImages::get(const char* data, int size)
{
    // The key the image cache gives data it decodes from memory.
    const auto key = static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(data));
    auto image = juce::ImageCache::getFromHashCode(key);
    if (image.isValid())
        return image;

    PngHeader header;
    if (!readPngHeader(data, size, header))
        return juce::ImageCache::getFromMemory(data, size);

    image = juce::Image(*new DeferredPngPixels(data, size, header));
    juce::ImageCache::addImageToCache(image, key);
    return image;
}

int SkinImages::decodedCount()
{
    return decodedImages.load();
}

void SkinImages::decodeAhead(const juce::Image& image)
{
    auto* deferred = dynamic_cast<DeferredPngPixels*>(image.getPixelData());
    if (deferred == nullptr || deferred->isDecoded())
        return;
    static AheadDecoders decoders;
    decoders.start(image);
}
