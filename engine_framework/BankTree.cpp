/*
 * Builds an in-memory tree of banks, sub-banks and presets from a tagged index file, or from
 * numbered folders when that index cannot be used, and turns tree positions into file paths.
 * Reading and rebuilding both run top down, each level handling its children before it is handed
 * to its parent. They share one record stream and one text buffer, so neither may run beside the
 * other on the same tree. Once the banks are final, the merged bank is filled from them. Parameter
 * texts are not kept in the tree: they are opened by position on request, after a check for
 * damage.
 */
#include "engine_framework/BankTree.h"

#include "engine_framework/CWinFileIO.h"
#include "engine_framework/SessionPaths.h"
#include "platform/DamagedFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* bankNameFile = "NomPreset";
constexpr const char* subBankNameFile = "NomBanque";
constexpr const char* presetNameFile = "NomInstrument";
constexpr const char* parameterFile = "Parametres";
constexpr const char* factoryWord = "FACTORY";
constexpr const char* userWord = "USER";

// A preset text is a few kilobytes; one far beyond that is no text the store was given.
constexpr size_t maxParameterTextBytes = size_t{1} << 20;
// The presets a load tries, in bank order, for a whole text in place of a damaged one.
constexpr int32_t maxDefaultProgramTries = 32;

// Takes an unsigned char so that bytes from 0x80 up compare as positive values; they are not
// blanks and pass as text.
bool isBlank(unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Names may hold any 8-bit character, but no control character other than blanks. Every
// writer of these texts ends each line; a last line without its end still reads whole when
// it holds one key and its value, and anything else there is a text cut short (a cut
// inside the last value's digits cannot be told from a shorter value).
std::string damageOfText(const juce::MemoryBlock& bytes)
{
    const auto* c = static_cast<const unsigned char*>(bytes.getData());
    const size_t n = bytes.getSize();
    bool blank = true;
    size_t lastLine = 0;
    // One pass does three jobs: it stops at the first control byte, notes whether anything but
    // blanks was seen, and leaves lastLine just past the final line end. A text that ends its last
    // line leaves lastLine equal to n.
    for (size_t i = 0; i < n; ++i)
    {
        if (!isBlank(c[i]) && (c[i] < 0x20 || c[i] == 0x7F))
            return "holds bytes that are no text (byte " + std::to_string(c[i]) + " at offset " +
                   std::to_string(i) + ")";
        blank = blank && isBlank(c[i]);
        if (c[i] == '\n' || c[i] == '\r')
            lastLine = i + 1;
    }
    // A text of no bytes also ends here, because blank starts out true and the loop never runs.
    if (blank)
        return "is empty";
    // A word starts at a character that follows a blank or opens the line. An unended last line
    // "Vol 12" counts two words and passes; "Vol" counts one, and "Vol 12 " ends in a blank, so
    // both are reported as cut short.
    int32_t words = 0;
    for (size_t i = lastLine; i < n; ++i)
        if (!isBlank(c[i]) && (i == lastLine || isBlank(c[i - 1])))
            ++words;
    if (lastLine < n && (words != 2 || isBlank(c[n - 1])))
        return "is cut short: its last line has no end and no whole value";
    return {};
}
} // namespace

// paths points into ownSettings, so ownSettings must stay declared before paths in the class:
// members are initialised in declaration order. With a null p both stay null and the path methods
// use fixed fallback names.
BankTree::BankTree(const SessionPaths* p, Unbuilt)
    : allBank(std::make_unique<BankNode>())
    , ownSettings(p != nullptr ? std::make_unique<const SessionPaths>(*p) : nullptr)
    , paths(ownSettings.get())
{
}

BankTree::BankTree(const SessionPaths* p)
    : BankTree(p, Unbuilt{})
{
    if (loadOrRebuild() != ok)
    {
        // A read that failed part-way leaves the banks it completed; the rebuild starts
        // from an empty tree so that the tree matches the new bank file.
        banks.clear();
        // The flag sends the second call into the rebuild branch even though the bank file opens.
        // Without it the same file would be read again and fail the same way.
        rebuild = true;
        loadOrRebuild();
    }
    // Must come after the last change to banks, since it records bank positions in the presets.
    // The result of the rebuild is not looked at, so the tree may hold fewer banks than the store,
    // or none.
    buildAllBank();
}

BankTree::~BankTree() = default;

void BankTree::addListener(PresetTreeListener* listener)
{
    if (listener != nullptr)
        listeners.push_back(listener);
}

// Removes only the first match: addListener does not look for duplicates, so a listener added
// twice has to be removed twice. An unknown pointer changes nothing.
void BankTree::removeListener(PresetTreeListener* listener)
{
    const auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
}

// ---------------------------------------------------------------------------------------
// Queries

BankNode* BankTree::getBank(int32_t n) const noexcept
{
    if (n >= 0 && n < getNumBanks())
        return banks[static_cast<size_t>(n)].get();
    // The merged bank has no fixed number but sits one past the last real bank. With three banks
    // it is number 3; in an empty tree it is number 0.
    if (n == getNumBanks())
        return allBank.get();
    return nullptr;
}

std::string BankTree::getBankName(int32_t n) const
{
    if (isAllBank(n))
        return "All";
    if (const auto* bank = getBank(n))
        return bank->getName();
    return "Error";
}

int32_t BankTree::getSubBankCount(int32_t n) const noexcept
{
    const auto* bank = getBank(n);
    return bank != nullptr ? bank->getSubBankCount() : 0;
}

std::string BankTree::getSubBankName(int32_t n, int32_t s) const
{
    if (const auto* bank = getBank(n))
        if (const auto* subBank = bank->getSubBank(s))
            return subBank->getName();
    return "Error";
}

// Tells two cases apart: -1 means that the bank, or the sub-bank of a real bank, does not exist,
// while a missing sub-bank of the "All" bank counts as 0 presets.
int32_t BankTree::getPresetCount(int32_t n, int32_t s) const noexcept
{
    const auto* bank = getBank(n);
    if (bank == nullptr)
        return -1;
    if (const auto* subBank = bank->getSubBank(s))
        return subBank->getPresetCount();
    return isAllBank(n) ? 0 : -1;
}

PresetNode* BankTree::getPreset(int32_t n, int32_t s, int32_t p) const noexcept
{
    if (const auto* bank = getBank(n))
        if (const auto* subBank = bank->getSubBank(s))
            return subBank->getPreset(p);
    return nullptr;
}

std::string BankTree::getPresetName(int32_t n, int32_t s, int32_t p) const
{
    if (const auto* preset = getPreset(n, s, p))
        return preset->getName();
    return "Error";
}

// The "All" bank answers false because its node keeps the default type, user.
bool BankTree::isFactoryBank(int32_t n) const noexcept
{
    const auto* bank = getBank(n);
    return bank != nullptr && bank->isFactory();
}

bool BankTree::isUserBank(int32_t n) const noexcept
{
    // The range stops before getNumBanks(), so the "All" bank is turned away here and is not
    // judged by its type.
    if (n < 0 || n >= getNumBanks())
        return false;
    return !banks[static_cast<size_t>(n)]->isFactory();
}

// ---------------------------------------------------------------------------------------
// Paths

std::string BankTree::separator() const
{
    return paths != nullptr ? paths->getPathSeparator() : std::string("\\");
}

// The path is relative to the installation folder. Without settings, bank 2 gives save\P2.
std::string BankTree::getBankFolderPath(int32_t b) const
{
    const auto save = paths != nullptr ? paths->getSaveFolder() : std::string("save");
    return save + separator() + "P" + std::to_string(b);
}

std::string BankTree::subBankFolderPath(const std::string& bankFolder, int32_t s) const
{
    return bankFolder + separator() + "B" + std::to_string(s);
}

// Bank folder save\P2 with s 0 and p 5 gives save\P2\B0\I5. The numbers are tree positions, which
// match the folders because both count from 0 without gaps.
std::string BankTree::presetFolderPath(const std::string& bankFolder, int32_t s, int32_t p) const
{
    return subBankFolderPath(bankFolder, s) + separator() + "I" + std::to_string(p);
}

std::string BankTree::parameterFilePath(int32_t b, int32_t s, int32_t p) const
{
    return presetFolderPath(getBankFolderPath(b), s, p) + separator() + parameterFile;
}

// b must be the number of a real bank. The "All" bank has no folder of its own, so a position in
// it goes through toHomePosition first.
std::unique_ptr<CCPFileIO> BankTree::openParameterFile(int32_t b, int32_t s, int32_t p) const
{
    auto file = CWinFileIO::create(paths);
    if (file == nullptr)
        return nullptr;
    if (file->openInInstallFolder(parameterFilePath(b, s, p).c_str(), "rt") != CCPFileIO::ok)
    {
        file->close();
        return nullptr;
    }
    return file;
}

PresetNode* BankTree::toHomePosition(int32_t& b, int32_t& s, int32_t& p) const noexcept
{
    // The node is looked up before b, s and p are overwritten, as they still name the place in the
    // "All" bank. When there is no node they stay as they were.
    PresetNode* node = getPreset(b, s, p);
    if (isAllBank(b) && node != nullptr)
    {
        b = node->homeBank;
        s = node->homeSubBank;
        p = node->homePreset;
    }
    return node;
}

// An empty result means whole, missing or not resolvable; callers that must know whether the file
// exists have to open it.
std::string BankTree::damageOfFolderText(int32_t b, int32_t s, int32_t p, const std::string& name,
                                         std::string* fullPath) const
{
    auto file = CWinFileIO::create(paths);
    std::string full;
    const auto path = presetFolderPath(getBankFolderPath(b), s, p) + separator() + name;
    if (file == nullptr || file->resolveInInstallFolder(path.c_str(), full) != CCPFileIO::ok)
        return {};
    // Set before the text is read, so the caller gets the path whether or not damage is found.
    if (fullPath != nullptr)
        *fullPath = full;
    juce::MemoryBlock bytes;
    const auto read = RegularFile::read(juce::File(juce::String::fromUTF8(full.c_str())),
                                        maxParameterTextBytes, bytes);
    // A missing file is no damage, which lets companions be optional. The other read failures
    // return their message as the damage.
    if (read.failed())
        return read.getErrorMessage() == RegularFile::missingReason
                   ? std::string()
                   : read.getErrorMessage().toStdString();
    return damageOfText(bytes);
}

std::string BankTree::damageOfParameterFile(int32_t b, int32_t s, int32_t p,
                                            std::string* fullPath) const
{
    return damageOfFolderText(b, s, p, parameterFile, fullPath);
}

std::string BankTree::damageOfPreset(int32_t b, int32_t s, int32_t p,
                                     const std::vector<std::string>& companions,
                                     std::string* fullPath) const
{
    auto damage = damageOfParameterFile(b, s, p, fullPath);
    // Stops at the first damaged text, so fullPath still names that file and is not overwritten by
    // a later companion.
    for (size_t c = 0; c < companions.size() && damage.empty(); ++c)
        damage = damageOfFolderText(b, s, p, companions[c], fullPath);
    return damage;
}

std::unique_ptr<CCPFileIO>
BankTree::openParameterFileForLoad(int32_t& b, int32_t& s, int32_t& p, PresetNode*& entry,
                                   const std::vector<std::string>& companions) const
{
    // A missing text returns null at once, with no search for a replacement; only a text that
    // opens and is found damaged, itself or through a companion, starts one.
    auto file = openParameterFile(b, s, p);
    if (file == nullptr)
        return nullptr;
    std::string full;
    const auto damage = damageOfPreset(b, s, p, companions, &full);
    if (damage.empty())
        return file;

    // The first whole preset in bank order, past the damaged one, within the tries.
    bool replaced = false;
    // Counts over all three loops and is not reset per bank. Once it reaches the limit the
    // innermost loop no longer runs, and the outer two finish without opening anything.
    int32_t tries = 0;
    for (int32_t fb = 0; fb < getNumBanks() && !replaced; ++fb)
        for (int32_t fs = 0; fs < getSubBankCount(fb) && !replaced; ++fs)
            for (int32_t fp = 0;
                 fp < getPresetCount(fb, fs) && !replaced && tries < maxDefaultProgramTries; ++fp)
            {
                // The damaged preset itself is passed over before the count, so it uses up no try.
                if (fb == b && fs == s && fp == p)
                    continue;
                ++tries;
                // No path is asked for here, so full keeps naming the damaged file that is copied
                // aside below.
                if (!damageOfPreset(fb, fs, fp, companions).empty())
                    continue;
                if (auto whole = openParameterFile(fb, fs, fp))
                {
                    // The damaged text is closed only once its replacement is open. If that open
                    // fails, file is still valid and the search goes on.
                    file->close();
                    file = std::move(whole);
                    b = fb;
                    s = fs;
                    p = fp;
                    // The text now comes from another preset, so its attributes must not be
                    // written to the node that was asked for.
                    entry = nullptr;
                    replaced = true;
                }
            }
    // Put together after the search, because the message tells the user whether a replacement was
    // found.
    const auto reason = juce::String::fromUTF8(damage.c_str()) +
                        (replaced ? "; the engine plays its default program, the first whole "
                                    "preset of its store, in its place"
                                  : "; no whole preset was found to play in its place");
    DamagedFile::copyAside(juce::File(juce::String::fromUTF8(full.c_str())), reason);
    // With no whole preset to play instead, the damaged one is read for what it holds.
    return file;
}

// Tests for a file by opening and closing it; the reason for a failed open is lost, and each
// failure reads as errorMissing.
int32_t BankTree::probe(const std::string& relativePath) const
{
    auto file = CWinFileIO::create(paths);
    if (file == nullptr)
        return errorMissing;
    const bool opened = file->openInInstallFolder(relativePath.c_str(), "rb") == CCPFileIO::ok;
    file->close();
    return opened ? ok : errorMissing;
}

int32_t BankTree::probeBankEntry(int32_t b) const
{
    return probe(getBankFolderPath(b) + separator() + bankNameFile);
}

int32_t BankTree::probeSubBankEntry(const std::string& bankFolder, int32_t s) const
{
    return probe(subBankFolderPath(bankFolder, s) + separator() + subBankNameFile);
}

int32_t BankTree::probePresetEntry(const std::string& bankFolder, int32_t s, int32_t p) const
{
    return probe(presetFolderPath(bankFolder, s, p) + separator() + presetNameFile);
}

// Counts up from B0 and stops at the first folder without a readable name file. With B0, B1 and B3
// on disk the result is 2, and B3 is not part of the tree. The INT32_MAX bound keeps the increment
// from overflowing.
int32_t BankTree::countSubBanksOnDisk(const std::string& bankFolder) const
{
    int32_t n = 0;
    while (n < INT32_MAX && probeSubBankEntry(bankFolder, n) == ok)
        ++n;
    return n;
}

int32_t BankTree::countPresetsOnDisk(const std::string& bankFolder, int32_t s) const
{
    int32_t n = 0;
    while (n < INT32_MAX && probePresetEntry(bankFolder, s, n) == ok)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------
// Reading the bank file

void BankTree::addBank(std::unique_ptr<BankNode> bank)
{
    if (bank == nullptr)
        return;
    // The number is taken before the push, so it equals the index the bank gets and the P folder
    // number it stands for.
    bank->setNumber(getNumBanks());
    banks.push_back(std::move(bank));
}

int32_t BankTree::loadOrRebuild()
{
    auto file = CWinFileIO::create(paths);
    if (file == nullptr)
        return errorMissing;
    const auto name = paths != nullptr ? paths->getBankFileName() : std::string("kzwt.dat");
    const auto opened = file->openInInstallFolder(name.c_str(), "rb");
    // Only a bank file that cannot be opened, or the flag set by the constructor, leads to a
    // rebuild here. A file that opens but reads badly returns its error, and the constructor then
    // decides.
    if (opened == CCPFileIO::errorCannotOpen || rebuild)
    {
        // The handle is closed first because the rebuild opens the same file name for writing.
        file->close();
        file.reset();
        return rebuildBankFile();
    }
    // Any other failed open (a missing installation) reaches the read with no stream,
    // whose first record fails.
    const auto result = readBankFile(file.get());
    file->close();
    return result;
}

// The length is compared first, so memcmp stays within the payload and a longer word that merely
// begins with text does not match.
bool BankTree::payloadIs(const char* text) const noexcept
{
    const auto n = std::strlen(text);
    return stream.getLength() == n && std::memcmp(stream.getPayload(), text, n) == 0;
}

int32_t BankTree::readBankFile(CCPFileIO* file)
{
    // The nested read methods take no file; they go on from wherever this stream stands, so they
    // must run in record order.
    stream.attach(file);
    if (const auto r = stream.readChunk("head"); r != ok)
        return r;
    std::memcpy(textBuffer.data(), stream.getPayload(), stream.getLength());
    textBuffer[stream.getLength()] = 0;
    // Only as many characters as the header holds; the rest of the code stays.
    for (size_t i = 0; i < 4 && i < stream.getLength(); ++i)
        treeCode[i] = textBuffer[i];

    if (const auto r = stream.readChunk("NBBK"); r != ok)
        return r;
    int32_t n = 0;
    stream.readInt(n);
    // A count of zero or less ends the read with an error, which makes the constructor fall back
    // to the folders.
    if (n <= 0)
        return errorBadCount;
    for (int32_t i = 0; i < n; ++i)
        if (const auto r = readBank(); r != ok)
            return r;
    return ok;
}

int32_t BankTree::readBank()
{
    auto bank = std::make_unique<BankNode>();
    if (const auto r = stream.readChunk("BANK"); r != ok)
        return r;
    // The result is ignored: a name over BankNode::maxNameLength leaves the node with its default
    // name, and the read goes on.
    bank->setName(stream.getPayload());
    if (const auto r = stream.readChunk("TYPE"); r != ok)
        return r;
    // Only the exact word marks a factory bank; whatever else the record holds gives a user bank.
    bank->setType(payloadIs(factoryWord) ? BankNode::factory : BankNode::user);
    if (const auto r = stream.readChunk("NBSB"); r != ok)
        return r;
    int32_t n = 0;
    stream.readInt(n);
    if (n <= 0)
        return errorBadCount;
    for (int32_t i = 0; i < n; ++i)
        if (const auto r = readSubBank(*bank); r != ok)
            return r;
    // Added only when its sub-banks have all been read, so a failure part-way drops this bank
    // whole and keeps the earlier ones.
    addBank(std::move(bank));
    return ok;
}

int32_t BankTree::readSubBank(BankNode& bank)
{
    auto subBank = std::make_unique<SubBankNode>();
    if (const auto r = stream.readChunk("SBNK"); r != ok)
        return r;
    subBank->setName(stream.getPayload());
    if (const auto r = stream.readChunk("NBPR"); r != ok)
        return r;
    int32_t n = 0;
    stream.readInt(n);
    if (n <= 0)
        return errorBadCount;
    for (int32_t i = 0; i < n; ++i)
        if (const auto r = readPreset(*subBank); r != ok)
            return r;
    // As with banks, a sub-bank joins its parent only when complete.
    bank.addSubBank(std::move(subBank));
    return ok;
}

int32_t BankTree::readPreset(SubBankNode& subBank)
{
    auto preset = std::make_unique<PresetNode>();
    if (const auto r = stream.readChunk("PRST"); r != ok)
        return r;
    preset->setName(stream.getPayload());
    subBank.addPreset(std::move(preset));
    return ok;
}

// ---------------------------------------------------------------------------------------
// Rebuilding from the folders

int32_t BankTree::rebuildBankFile()
{
    auto file = CWinFileIO::create(paths);
    if (file == nullptr)
        return errorMissing;
    const auto name = paths != nullptr ? paths->getBankFileName() : std::string("kzwt.dat");
    // When the open fails every record write fails and is ignored; the tree still fills.
    file->openInInstallFolder(name.c_str(), "wb");
    // The result reports whether the folders could be read into the tree, not whether the bank
    // file was written.
    const auto result = writeBankFileFromFolders(file.get());
    file->close();
    return result;
}

void BankTree::writeRecord(const char* tag, const char* text)
{
    stream.setTag(tag);
    // A text the stream does not accept leaves the record out, so that the tag is not written
    // without its own payload.
    if (stream.setPayload(std::strlen(text), text) == ok)
        stream.writeChunk();
}

void BankTree::writeCountRecord(const char* tag, int32_t count)
{
    char text[16];
    // Pads to two digits: 3 becomes "03" and 120 stays "120". The longest int32_t has eleven
    // characters with its sign, so the buffer is large enough.
    std::snprintf(text, sizeof(text), "%.2d", static_cast<int>(count));
    writeRecord(tag, text);
}

// The name is handed back in textBuffer, which the next call overwrites. Callers must therefore
// write their record and set their node's name before they go on to their children.
int32_t BankTree::readNameFile(const std::string& path, const std::string& defaultName,
                               bool* factory)
{
    auto file = CWinFileIO::create(paths);
    if (file == nullptr)
        return errorMissing;
    if (const auto r = file->openInInstallFolder(path.c_str(), "rb"); r != CCPFileIO::ok)
        return r;
    // Words are cut at the text buffer; an empty name file gives the default name, so that
    // no record is ever written empty.
    if (file->readWord(textBuffer.data(), textBuffer.size()) != CCPFileIO::ok || textBuffer[0] == 0)
        std::snprintf(textBuffer.data(), textBuffer.size(), "%s", defaultName.c_str());
    if (factory != nullptr)
    {
        // Needs a buffer of its own, because textBuffer still holds the name the caller is about
        // to use. A missing second word makes a user bank.
        char second[textBufferSize + 1];
        *factory = file->readWord(second, sizeof(second)) == CCPFileIO::ok &&
                   std::strcmp(second, factoryWord) == 0;
    }
    file->close();
    return ok;
}

int32_t BankTree::writeBankFileFromFolders(CCPFileIO* file)
{
    stream.attach(file);
    const auto engineTag = paths != nullptr ? paths->getEngineTag() : std::string();
    stream.setTag(engineTag.substr(0, 4).c_str());
    // The payload is "0000" unless an earlier read got as far as the header; then the code taken
    // from the old bank file is carried over into the new one.
    stream.setPayload(4, treeCode.data());
    stream.writeChunk();

    // The banks are counted before any is written, since the count record comes ahead of them in
    // the file. Counting stops at the first missing P folder.
    int32_t n = 0;
    while (n < INT32_MAX && probeBankEntry(n) == ok)
        ++n;
    writeCountRecord("NBBK", n);
    for (int32_t b = 0; b < n; ++b)
        if (const auto r = writeBankFromFolder(b); r != ok)
            return r;
    return ok;
}

int32_t BankTree::writeBankFromFolder(int32_t b)
{
    auto bank = std::make_unique<BankNode>();
    const auto bankFolder = getBankFolderPath(b);
    bool factory = false;
    // The new node's own default name stands in when the name file holds no word.
    if (const auto r =
            readNameFile(bankFolder + separator() + bankNameFile, bank->getName(), &factory);
        r != ok)
        return r;
    writeRecord("BANK", textBuffer.data());
    bank->setName(textBuffer.data());
    writeRecord("TYPE", factory ? factoryWord : userWord);
    bank->setType(factory ? BankNode::factory : BankNode::user);

    // Same order as readBank expects: name, type, count, then the sub-banks.
    const auto n = countSubBanksOnDisk(bankFolder);
    writeCountRecord("NBSB", n);
    for (int32_t s = 0; s < n; ++s)
        if (const auto r = writeSubBankFromFolder(*bank, b, s); r != ok)
            return r;
    // An error in a sub-bank returns before this line, so the tree gets no half-filled bank,
    // though its records so far have already gone to the stream.
    addBank(std::move(bank));
    return ok;
}

int32_t BankTree::writeSubBankFromFolder(BankNode& bank, int32_t b, int32_t s)
{
    auto subBank = std::make_unique<SubBankNode>();
    const auto bankFolder = getBankFolderPath(b);
    const auto path = subBankFolderPath(bankFolder, s) + separator() + subBankNameFile;
    if (const auto r = readNameFile(path, subBank->getName(), nullptr); r != ok)
        return r;
    writeRecord("SBNK", textBuffer.data());
    // Has to happen before the preset loop, whose name files replace the contents of textBuffer.
    subBank->setName(textBuffer.data());

    const auto n = countPresetsOnDisk(bankFolder, s);
    writeCountRecord("NBPR", n);
    for (int32_t p = 0; p < n; ++p)
        if (const auto r = writePresetFromFolder(*subBank, b, s, p); r != ok)
            return r;
    bank.addSubBank(std::move(subBank));
    return ok;
}

// The lowest level: one name record and no count. The node's position in the sub-bank matches p
// because the caller goes through the folders in order.
int32_t BankTree::writePresetFromFolder(SubBankNode& subBank, int32_t b, int32_t s, int32_t p)
{
    auto preset = std::make_unique<PresetNode>();
    const auto path = presetFolderPath(getBankFolderPath(b), s, p) + separator() + presetNameFile;
    if (const auto r = readNameFile(path, preset->getName(), nullptr); r != ok)
        return r;
    preset->setName(textBuffer.data());
    writeRecord("PRST", textBuffer.data());
    subBank.addPreset(std::move(preset));
    return ok;
}

// ---------------------------------------------------------------------------------------
// The "All" bank

void BankTree::buildAllBank()
{
    // Goes through the banks in order, so merged sub-banks appear in the order their names are
    // first met. If banks 0 and 1 each have a "Bass" with 2 and 3 presets, "All" gets one "Bass"
    // of 5, and its index 3 has home bank 1 and home preset 1.
    for (int32_t b = 0; b < getNumBanks(); ++b)
    {
        const auto& bank = *banks[static_cast<size_t>(b)];
        for (int32_t s = 0; s < bank.getSubBankCount(); ++s)
        {
            const auto* subBank = bank.getSubBank(s);
            auto target = allBank->findSubBankByName(subBank->getName());
            if (target < 0)
            {
                auto merged = std::make_unique<SubBankNode>();
                merged->setName(subBank->getName().c_str());
                // The count before adding is the index the new sub-bank will have, which saves a
                // second search by name.
                target = allBank->getSubBankCount();
                allBank->addSubBank(std::move(merged));
            }
            auto* into = allBank->getSubBank(target);
            for (int32_t p = 0; p < subBank->getPresetCount(); ++p)
            {
                auto* preset = subBank->getPreset(p);
                // The home position is the only way back from the "All" bank to a folder;
                // toHomePosition reads these three fields.
                preset->homeBank = b;
                preset->homeSubBank = s;
                preset->homePreset = p;
                into->appendNode(preset);
            }
        }
    }
}
