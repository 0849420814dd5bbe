/*
 * Fetches the splash picture through the skin images' shared cache.
 */
#include "player_ui/SplashImage.h"

#include "player_ui/SkinImages.h"

namespace SplashImage
{
juce::Image get()
{
    return SKIN_IMAGE(splash);
}
} // namespace SplashImage
