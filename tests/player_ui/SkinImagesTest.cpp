// The generated skin against the sizes, frame counts and alpha channels the window relies
// on, and background 2's clear display window.

#include "player_ui/SkinImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One row of expectations. Width and height are those of the whole image, so a strip's frame is
// height / frames rows tall: knob_tune_png is 1088 / 64 = 17 rows a frame.
struct ImageCase
{
    const char* name;
    int width, height;
    bool alpha;
    int frames; // stacked vertically
};

// A selection of the skin's resources, by the names the resource list uses. A picture without
// frames has a count of 1, which lets the loop below treat strips and single pictures alike. A new
// size for an image must be entered here too.
const ImageCase kImages[] = {
    {"background0_png", 800, 700, true, 1},
    {"background1_png", 800, 700, true, 1},
    {"background2_png", 800, 700, true, 1},
    {"splash_png", 472, 265, true, 1},
    {"toolbar_png", 800, 31, true, 1},
    {"store_png", 47, 27, true, 1},
    {"store_down_png", 47, 27, true, 1},
    {"delete_disabled_png", 47, 27, true, 1},
    {"save_disabled_png", 47, 27, true, 1},
    {"view_browser_down_png", 47, 27, true, 1},
    {"previous_png", 15, 13, true, 1},
    {"next_down_png", 15, 13, true, 1},
    {"midi_led_png", 16, 28, false, 2},
    {"knob_tune_png", 19, 1088, false, 64},
    {"lcd_close_png", 12, 12, true, 1},
    {"about_logo_png", 196, 100, true, 1},
    {"about_title_png", 323, 47, true, 1},
    {"about_frame_png", 47, 20, true, 1},
    {"option_off_png", 43, 16, true, 1},
    {"option_on_png", 43, 16, true, 1},
    {"assign_lcd_png", 619, 20, true, 1},
    {"anim_a1_png", 800, 700, true, 1},
    {"anim_a6_png", 800, 700, true, 1},
    {"anim_b5_png", 800, 700, true, 1},
    {"knob_level_png", 38, 2432, true, 64},
    {"knob_delay_png", 38, 2432, true, 64},
    {"wheel_pitch_png", 22, 7424, true, 64},
    {"wheel_mod_png", 22, 7424, true, 64},
    {"slider_handle_png", 42, 19, true, 1},
    {"pad0_png", 38, 15, true, 1},
    {"pad1_down_png", 34, 15, true, 1},
    {"pad7_png", 36, 15, true, 1},
    {"octave_up_pressed_png", 37, 21, true, 1},
    {"keyboard_logo_png", 96, 22, true, 1},
    {"key_c_png", 33, 510, true, 3},
    {"key_cs_png", 20, 206, true, 2},
    {"key_d_png", 32, 1360, true, 8},
    {"key_e_png", 33, 1360, true, 8},
    {"key_fs_png", 18, 206, true, 2},
    {"key_gs_png", 19, 206, true, 2},
    {"key_b_png", 32, 1360, true, 8},
    {"key_top_c_png", 33, 510, true, 3},
    {"engine0_png", 125, 174, true, 1},
    {"engine6_png", 125, 174, true, 1},
};

// Looks the resource up by its name at run time. An unknown name gives no data and so a null
// image, which makes the caller's validity check fail under that name instead of handing a null
// pointer to the decoder.
juce::Image named(const char* name)
{
    int size = 0;
    const char* data = WavoriumSkin::getNamedResource(name, size);
    return data != nullptr ? SkinImages::get(data, size) : juce::Image();
}
} // namespace

TEST(SkinImages, EveryImageHasItsSizeAlphaAndFrames)
{
    for (const auto& c : kImages)
    {
        SCOPED_TRACE(c.name);
        const auto image = named(c.name);
        // A fatal check: it leaves the whole test, so the rows after a missing image are not
        // checked in that run.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.hasAlphaChannel(), c.alpha);
        // A remainder would mean that the frames do not start on whole rows. For wheel_pitch_png,
        // 7424 / 64 gives 116 rows with nothing left over.
        EXPECT_EQ(image.getHeight() % c.frames, 0);
    }
    // The exact number of resources in the skin, so adding or removing an image needs this number
    // changed as well.
    EXPECT_EQ(WavoriumSkin::namedResourceListSize, 102);
}

TEST(SkinImages, BackgroundTwoIsClearOverTheDisplayWindowOnly)
{
    const auto image = SKIN_IMAGE(background2);
    // The first two points are the opposite corners of the clear window: x from 40 to 759 and y
    // from 55 to 334, both ends included, which is 720 by 280 pixels. The other two lie well
    // inside.
    for (const auto& p : {juce::Point<int>(40, 55), juce::Point<int>(759, 334),
                          juce::Point<int>(250, 100), juce::Point<int>(400, 250)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();
    // The first four points are one pixel outside the window on its left, right, top and bottom,
    // which pins its edges exactly. The last two are further out.
    for (const auto& p :
         {juce::Point<int>(39, 100), juce::Point<int>(760, 100), juce::Point<int>(250, 54),
          juce::Point<int>(250, 335), juce::Point<int>(250, 500), juce::Point<int>(10, 10)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 255) << p.toString();
}

TEST(SkinImages, TheControlsViewShowsItsPanelOpaque)
{
    // Background 0 holds the control panel from row 60 to row 400, every pixel opaque.
    const auto image = SKIN_IMAGE(background0);
    // A grid of samples, not every pixel. Rows run from 0 to 399 and columns from 0 to 793, so the
    // rows above the panel must be opaque too.
    for (int y = 0; y < 400; y += 7)
        for (int x = 0; x < 800; x += 13)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 255) << x << ", " << y;
}

TEST(SkinImages, KnobFramesTurnTheirPointer)
{
    // The pointer of frame 0 points down-left, of frame 63 down-right: the left and right
    // halves of the frames' lower parts differ in opposite ways.
    const auto strip = SKIN_IMAGE(knob_tune);
    const int fh = strip.getHeight() / 64;
    // Sums the brightness of a frame's lower half, rows 8 to 16 of 17, and takes right from left.
    // Positive means the left is brighter. With 19 columns, 9 count as left and 10 as right.
    auto inkBalance = [&](int frame)
    {
        float left = 0, right = 0;
        for (int y = fh / 2; y < fh; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
            {
                // Frames are stacked downwards, so frame * fh is the frame's first row: frame 63
                // starts at row 63 * 17 = 1071.
                const float b = strip.getPixelAt(x, frame * fh + y).getBrightness();
                (x < strip.getWidth() / 2 ? left : right) += b;
            }
        return left - right;
    };
    // The signs must be opposite and each clear of zero by half a unit, so two frames that look
    // the same cannot pass.
    EXPECT_GT(inkBalance(0), 0.5f);
    EXPECT_LT(inkBalance(63), -0.5f);
}

TEST(SkinImages, DecodedOnceAndShared)
{
    // Image equality in JUCE compares the shared pixel object, not the pixels, so two separate
    // decodings of the same data would fail here.
    EXPECT_EQ(SKIN_IMAGE(toolbar), SKIN_IMAGE(toolbar));
}

namespace
{
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Must come before the byte comparison, which uses the first image's row length and height for
    // both images.
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    // Only the bytes that hold pixels are compared. Rows may be padded to a longer stride, and the
    // padding has no defined content.
    const auto rowBytes = static_cast<size_t>(da.width * da.pixelStride);
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), rowBytes) != 0)
            return false;
    return true;
}

// Paints onto an opaque colour, so that differences in alpha show in the result. The offset and
// the larger canvas leave a border of background on all four sides, where a wrong position or size
// would show. The software image type gives both canvases the same kind of storage.
juce::Image drawnOnCanvas(const juce::Image& image)
{
    juce::Image canvas(juce::Image::ARGB, image.getWidth() + 3, image.getHeight() + 2, true,
                       juce::SoftwareImageType());
    juce::Graphics g(canvas);
    g.fillAll(juce::Colour(0xff204060));
    g.drawImageAt(image, 2, 1);
    return canvas;
}
} // namespace

// Every skin image, decoded when first painted, has the size, format, type and pixels the
// image loader gives its data at once, and paints the same.
TEST(SkinImages, EveryImageIsWhatTheImageLoaderMakesOfItsData)
{
    for (int i = 0; i < WavoriumSkin::namedResourceListSize; ++i)
    {
        const char* name = WavoriumSkin::namedResourceList[i];
        SCOPED_TRACE(name);
        int size = 0;
        const char* data = WavoriumSkin::getNamedResource(name, size);
        const auto loaded = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        const auto skin = SkinImages::get(data, size);
        ASSERT_TRUE(loaded.isValid());
        EXPECT_EQ(skin.getWidth(), loaded.getWidth());
        EXPECT_EQ(skin.getHeight(), loaded.getHeight());
        EXPECT_EQ(skin.getFormat(), loaded.getFormat());
        EXPECT_EQ(skin.getPixelData()->createType()->getTypeID(),
                  loaded.getPixelData()->createType()->getTypeID());
        // Painting is compared before the pixels are read directly, then a copy is compared as
        // well: three separate routes to the same pixels.
        EXPECT_TRUE(samePixels(drawnOnCanvas(skin), drawnOnCanvas(loaded)));
        EXPECT_TRUE(samePixels(skin, loaded));
        EXPECT_TRUE(samePixels(skin.createCopy(), loaded));
    }
}

TEST(SkinImages, NothingIsDecodedUntilItsPixelsAreNeeded)
{
    // Drops cached images that nobody holds any more, so a logo decoded by an earlier test does
    // not hide the decoding counted here.
    juce::ImageCache::releaseUnusedImages();
    // The counter runs on through all tests in the process, so only its difference from this value
    // means anything.
    const int before = SkinImages::decodedCount();
    const auto logo = SKIN_IMAGE(about_logo);
    const auto sameLogo = SKIN_IMAGE(about_logo);
    // Size and alpha must be answered without the pixels, as the unchanged count below confirms.
    EXPECT_EQ(logo.getBounds(), juce::Rectangle<int>(0, 0, 196, 100));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(SkinImages::decodedCount(), before);

    (void)logo.getPixelAt(98, 50);
    // The first pixel read decodes once. The second handle shares that result, so reading through
    // it adds nothing.
    EXPECT_EQ(SkinImages::decodedCount(), before + 1);
    (void)sameLogo.getPixelAt(1, 1);
    EXPECT_EQ(SkinImages::decodedCount(), before + 1);
}

// An image decoded ahead on another thread while it is painted here is decoded once, and
// paints what the image loader makes of its data.
TEST(SkinImages, DecodedAheadOnAnotherThreadOnce)
{
    juce::ImageCache::releaseUnusedImages();
    const int before = SkinImages::decodedCount();
    const auto title = SKIN_IMAGE(about_title);
    // The other thread and the painting below may both ask for the pixels first. Whichever wins,
    // the count may rise by one only.
    SkinImages::decodeAhead(title);
    const auto painted = drawnOnCanvas(title);
    EXPECT_EQ(SkinImages::decodedCount(), before + 1);
    // Asking again for an image that is already decoded must not start another decoding.
    SkinImages::decodeAhead(title);
    EXPECT_EQ(SkinImages::decodedCount(), before + 1);

    const auto loaded = juce::ImageFileFormat::loadFrom(
        WavoriumSkin::about_title_png, static_cast<size_t>(WavoriumSkin::about_title_pngSize));
    EXPECT_TRUE(samePixels(painted, drawnOnCanvas(loaded)));
}

// Data that is no PNG gives no image, as the image loader does.
TEST(SkinImages, DataThatIsNoPngGivesNoImage)
{
    static const char notAnImage[] = "not an image at all, nor anything like one";
    EXPECT_FALSE(SkinImages::get(notAnImage, static_cast<int>(sizeof notAnImage)).isValid());
}
