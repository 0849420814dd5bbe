#pragma once

// The preset tree of one engine instance: banks hold sub-banks, sub-banks hold presets,
// plus the "All" bank that gathers every preset under sub-banks merged by name.
//
// On disk the store has two forms inside the installation folder: the numbered folders
// save/P<b>/B<s>/I<p> with their name files ("NomPreset", "NomBanque", "NomInstrument")
// and parameter texts ("Parametres"), and the bank file "kzwt.dat", a compact index of
// the same tree as tagged records (ChunkStream). The tree reads the bank file when it is
// built; when that fails it is emptied and rebuilt from the folders, writing a new bank
// file. Afterwards it does not change, so any thread may read it without a lock.

#include "engine_framework/BankNode.h"
#include "engine_framework/ChunkStream.h"
#include "engine_framework/SessionPaths.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCPFileIO;
class PresetNode;
class PresetTreeListener;

class BankTree
{
public:
    static constexpr int32_t ok = 0;
    static constexpr int32_t errorMissing = -1;
    static constexpr int32_t errorShortRead = -2;
    static constexpr int32_t errorShortWrite = -3;
    static constexpr int32_t errorBadCount = -5;
    static constexpr size_t textBufferSize = 512;

    // Builds the tree for the store paths describes (read, or rebuild, then the "All" bank).
    // The tree keeps its own copy of the settings, so the engine instance that built it may
    // go away while other instances still use the tree.
    explicit BankTree(const SessionPaths* paths);

    // An empty tree that has touched no file (tools, tests); fill it with readBankFile.
    struct Unbuilt
    {
    };
    BankTree(const SessionPaths* paths, Unbuilt);

    ~BankTree();

    BankTree(const BankTree&) = delete;
    BankTree& operator=(const BankTree&) = delete;

    // The tree keeps its listeners for its owner and never calls them.
    void addListener(PresetTreeListener* listener);
    void removeListener(PresetTreeListener* listener);
    size_t getListenerCount() const noexcept { return listeners.size(); }
    const std::vector<PresetTreeListener*>& getListeners() const noexcept { return listeners; }

    // Queries. Bank number getNumBanks() is the "All" bank.
    int32_t getNumBanks() const noexcept { return static_cast<int32_t>(banks.size()); }
    BankNode* getBank(int32_t n) const noexcept;
    bool isAllBank(int32_t n) const noexcept { return n == getNumBanks(); }
    std::string getBankName(int32_t n) const;
    int32_t getSubBankCount(int32_t n) const noexcept;
    std::string getSubBankName(int32_t n, int32_t s) const;
    int32_t getPresetCount(int32_t n, int32_t s) const noexcept;
    std::string getPresetName(int32_t n, int32_t s, int32_t p) const;
    PresetNode* getPreset(int32_t n, int32_t s, int32_t p) const noexcept;
    // Engine E's answer: the "All" bank and missing banks are user banks.
    bool isFactoryBank(int32_t n) const noexcept;
    // The shared store's answer: only a real bank not marked "FACTORY" is a user bank; the
    // "All" bank and missing banks are not.
    bool isUserBank(int32_t n) const noexcept;
    std::string getTreeCode() const { return std::string(treeCode.data(), 4); }

    // The open parameter text ("Parametres", mode "rt") of preset folder b/s/p, or null.
    // The caller reads it and closes it.
    std::unique_ptr<CCPFileIO> openParameterFile(int32_t b, int32_t s, int32_t p) const;
    // The tree's node at position b/s/p (null when none). A node of the "All" bank moves b/s/p
    // to its home folder, where its texts lie.
    PresetNode* toHomePosition(int32_t& b, int32_t& s, int32_t& p) const noexcept;

    // The parameter text a preset load reads. A text that is there but damaged (empty,
    // holding bytes that are no text, cut short in its last line, or too large) would load
    // as some other sound, or silence, without a word: its copy is kept beside it and the
    // user told once (DamagedFile), and the load takes the engine's default program
    // instead, the first whole preset of the store in bank order; b, s and p then name that
    // preset's folder, and entry (the one the text's attributes go to) is null. Companions
    // name the other texts of a preset folder the load reads with it (engine C's patch
    // files): one of them there but damaged damages the preset as its text would. When no
    // whole preset is found among the first presets tried, the damaged one is read for
    // what it holds. Null, as openParameterFile, when the text is missing.
    std::unique_ptr<CCPFileIO>
    openParameterFileForLoad(int32_t& b, int32_t& s, int32_t& p, PresetNode*& entry,
                             const std::vector<std::string>& companions = {}) const;
    // Why the text of preset folder b/s/p is damaged; empty when it is whole or missing.
    std::string damageOfParameterFile(int32_t b, int32_t s, int32_t p,
                                      std::string* fullPath = nullptr) const;
    // Why the preset of folder b/s/p is damaged, its text or one of the companions there
    // (fullPath names the damaged file); empty when all are whole or missing.
    std::string damageOfPreset(int32_t b, int32_t s, int32_t p,
                               const std::vector<std::string>& companions,
                               std::string* fullPath = nullptr) const;

    // Reads a bank file from an open file object into the tree: 0, -1, -2 or -5. Banks
    // completed before a failure stay in the tree.
    int32_t readBankFile(CCPFileIO* file);
    // Fills the "All" bank from the banks; once, after reading or rebuilding.
    void buildAllBank();

    std::string getBankFolderPath(int32_t b) const;

    // The settings the tree was built with (its own copy), or null when it was built without.
    const SessionPaths* getSettings() const noexcept { return paths; }

private:
    int32_t loadOrRebuild();
    int32_t readBank();
    int32_t readSubBank(BankNode& bank);
    int32_t readPreset(SubBankNode& subBank);

    int32_t rebuildBankFile();
    int32_t writeBankFileFromFolders(CCPFileIO* file);
    int32_t writeBankFromFolder(int32_t b);
    int32_t writeSubBankFromFolder(BankNode& bank, int32_t b, int32_t s);
    int32_t writePresetFromFolder(SubBankNode& subBank, int32_t b, int32_t s, int32_t p);
    void writeRecord(const char* tag, const char* text);
    void writeCountRecord(const char* tag, int32_t count);
    int32_t readNameFile(const std::string& path, const std::string& defaultName, bool* factory);

    int32_t probeBankEntry(int32_t b) const;
    int32_t probeSubBankEntry(const std::string& bankFolder, int32_t s) const;
    int32_t probePresetEntry(const std::string& bankFolder, int32_t s, int32_t p) const;
    int32_t countSubBanksOnDisk(const std::string& bankFolder) const;
    int32_t countPresetsOnDisk(const std::string& bankFolder, int32_t s) const;
    int32_t probe(const std::string& relativePath) const;

    std::string subBankFolderPath(const std::string& bankFolder, int32_t s) const;
    std::string presetFolderPath(const std::string& bankFolder, int32_t s, int32_t p) const;
    std::string parameterFilePath(int32_t b, int32_t s, int32_t p) const;
    std::string damageOfFolderText(int32_t b, int32_t s, int32_t p, const std::string& name,
                                   std::string* fullPath) const;
    std::string separator() const;

    void addBank(std::unique_ptr<BankNode> bank);
    bool payloadIs(const char* text) const noexcept;

    std::vector<std::unique_ptr<BankNode>> banks;
    std::vector<PresetTreeListener*> listeners;
    std::unique_ptr<BankNode> allBank;
    std::array<char, 5> treeCode{{'0', '0', '0', '0', 0}};
    std::array<char, textBufferSize + 1> textBuffer{};
    ChunkStream stream;
    bool rebuild = false;
    std::unique_ptr<const SessionPaths> ownSettings;
    const SessionPaths* paths;
};
