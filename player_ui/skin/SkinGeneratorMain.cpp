// The skin generator: writes every image of the player window as a PNG file into the folder
// given as its only argument. Run by the build before the images are compiled in.

#include "player_ui/skin/SkinPainter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    juce::PNGImageFormat png;
    for (const auto& item : SkinPainter::catalogue())
    {
        auto image = item.draw();
        if (!item.alpha)
            image = image.convertedToFormat(juce::Image::RGB);
        const auto target = folder.getChildFile(item.fileName);
        // Written beside the target and moved over it, so a stopped build leaves no torn file.
        const juce::TemporaryFile temporary(target);
        {
            juce::FileOutputStream out(temporary.getFile());
            if (!out.openedOk() || !png.writeImageToStream(image, out))
            {
                std::fprintf(stderr, "cannot write %s\n", item.fileName);
                return 1;
            }
        }
        if (!temporary.overwriteTargetFileWithTemporary())
        {
            std::fprintf(stderr, "cannot replace %s\n", item.fileName);
            return 1;
        }
    }
    return 0;
}
