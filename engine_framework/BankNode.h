#pragma once

// One bank: a named, typed, ordered list of sub-banks, which it owns.

#include "engine_framework/SubBankNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BankNode
{
public:
    enum Type : uint8_t
    {
        factory = 0,
        user = 1
    };
    static constexpr size_t maxNameLength = 255;

    int32_t setName(const char* text);
    const std::string& getName() const noexcept { return name; }

    Type getType() const noexcept { return type; }
    void setType(Type t) noexcept { type = t; }
    bool isFactory() const noexcept { return type == factory; }

    int32_t getNumber() const noexcept { return number; }
    void setNumber(int32_t n) noexcept { number = n; }

    // Takes ownership; the sub-bank's number becomes its position.
    void addSubBank(std::unique_ptr<SubBankNode> subBank);
    SubBankNode* getSubBank(int32_t s) const noexcept;
    int32_t getSubBankCount() const noexcept { return static_cast<int32_t>(subBanks.size()); }

    // The first sub-bank whose name equals subBankName byte for byte, or -1.
    int32_t findSubBankByName(const std::string& subBankName) const noexcept;

private:
    std::vector<std::unique_ptr<SubBankNode>> subBanks;
    int32_t number = -1;
    Type type = user;
    std::string name = "Bank?";
};
