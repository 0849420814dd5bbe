#pragma once

// Switches the process to a locale whose decimal separator is a comma for one scope:
// de_DE.UTF-8 (C and C++ locales) when the machine has it, otherwise a C++ locale with a
// comma separator (the C locale then stays as it was, and usesCLocale() says so).

#include <clocale>
#include <locale>
#include <string>

class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
        : previousCpp(std::locale())
    {
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
            previousC = current;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
        {
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
            {
                cLocaleSwitched = true;
                try
                {
                    std::locale::global(std::locale(name));
                }
                catch (...)
                {
                    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
                }
                return;
            }
        }
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    }

    ~ScopedCommaLocale()
    {
        std::locale::global(previousCpp);
        std::setlocale(LC_NUMERIC, previousC.c_str());
    }

    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool usesCLocale() const noexcept { return cLocaleSwitched; }

private:
    struct CommaPunct : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };

    std::locale previousCpp;
    std::string previousC = "C";
    bool cLocaleSwitched = false;
};
