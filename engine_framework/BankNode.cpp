/*
 * Keeps a bank's sub-banks in a vector where a sub-bank's index is also its number, and answers
 * lookups by index or name.
 */
#include "engine_framework/BankNode.h"

#include <cstring>

int32_t BankNode::setName(const char* text)
{
    if (text == nullptr || std::strlen(text) > maxNameLength)
        return -1;
    name = text;
    return 0;
}

void BankNode::addSubBank(std::unique_ptr<SubBankNode> subBank)
{
    if (subBank == nullptr)
        return;
    // The count before the push is the index the sub-bank is about to get, so the first one is
    // number 0.
    subBank->setNumber(getSubBankCount());
    subBanks.push_back(std::move(subBank));
}

SubBankNode* BankNode::getSubBank(int32_t s) const noexcept
{
    if (s < 0 || s >= getSubBankCount())
        return nullptr;
    return subBanks[static_cast<size_t>(s)].get();
}

int32_t BankNode::findSubBankByName(const std::string& subBankName) const noexcept
{
    for (size_t i = 0; i < subBanks.size(); ++i)
        if (subBanks[i]->getName() == subBankName)
            return static_cast<int32_t>(i);
    return -1;
}
