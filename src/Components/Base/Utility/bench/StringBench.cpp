// UTF-8 round trips and formatting of the string classes beside the
// standard library's nearest equivalents.
#include <benchmark/benchmark.h>

#include <clocale>
#include <codecvt>
#include <cstdio>
#include <cwchar>
#include <locale>
#include <string>

#include "Base/Utility/String.h"

namespace {

// Mixed text: ASCII with two- and three-byte characters and a surrogate pair.
std::string utf8Text(std::size_t bytes)
{
    const std::string piece = "Sketch layer \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 12 \xF0\x9F\x96\x8C ";
    std::string s;
    while (s.size() + piece.size() <= bytes)
        s += piece;
    s.append(bytes - s.size(), 'x');
    return s;
}

void BM_IStringUtf8RoundTrip(benchmark::State& state)
{
    const std::string text = utf8Text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        krString::IString s(text.c_str(), krString::UTF8Encoding);
        const char* back = s.asUTF8();
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_IStringUtf8RoundTrip)->Arg(1 << 10)->Arg(1 << 20);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_WstringConvertUtf8RoundTrip(benchmark::State& state)
{
    const std::string text = utf8Text(static_cast<std::size_t>(state.range(0)));
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    for (auto _ : state) {
        std::u16string wide = convert.from_bytes(text);
        std::string back = convert.to_bytes(wide);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WstringConvertUtf8RoundTrip)->Arg(1 << 10)->Arg(1 << 20);
#pragma GCC diagnostic pop

// A result of about range(0) characters: a wide text, a number and a
// narrow text.
void BM_IStringFormat(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0)) / 2;
    const std::u16string wide(n, u'w');
    const std::string narrow(n - 16, 'n');
    krString::IString s;
    for (auto _ : state) {
        unsigned len = s.format(u"%S|%d|%s", wide.c_str(), 1234567, narrow.c_str());
        benchmark::DoNotOptimize(len);
    }
}
BENCHMARK(BM_IStringFormat)->Arg(1 << 10)->Arg(1 << 20);

// Peer: swprintf into a buffer that the caller keeps from one call to the
// next and doubles whenever the text does not fit, as its users do when the
// length is unknown (swprintf cannot tell the length it needs). After the
// first iteration the buffer fits and each call formats once, as the
// project's side, which also keeps its string, does.
void BM_StdSwprintf(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0)) / 2;
    const std::wstring wide(n, L'w');
    const std::string narrow(n - 16, 'n');
    std::setlocale(LC_ALL, "C.UTF-8");
    std::wstring buffer(256, L'\0');
    for (auto _ : state) {
        int len;
        while ((len = std::swprintf(buffer.data(), buffer.size() + 1, L"%ls|%d|%s", wide.c_str(), 1234567,
                                    narrow.c_str())) < 0)
            buffer.resize(buffer.size() * 2);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(len);
    }
}
BENCHMARK(BM_StdSwprintf)->Arg(1 << 10)->Arg(1 << 20);

void BM_CStringFormat(benchmark::State& state)
{
    const std::string narrow(static_cast<std::size_t>(state.range(0)) - 16, 'n');
    krString::CString s;
    for (auto _ : state) {
        unsigned len = s.format("%s|%d|%.3f", narrow.c_str(), 1234567, 2.5);
        benchmark::DoNotOptimize(len);
    }
}
BENCHMARK(BM_CStringFormat)->Arg(1 << 10)->Arg(1 << 20);

void BM_StdSnprintf(benchmark::State& state)
{
    const std::string narrow(static_cast<std::size_t>(state.range(0)) - 16, 'n');
    std::string out;
    for (auto _ : state) {
        int len = std::snprintf(nullptr, 0, "%s|%d|%.3f", narrow.c_str(), 1234567, 2.5);
        out.resize(static_cast<std::size_t>(len));
        std::snprintf(out.data(), out.size() + 1, "%s|%d|%.3f", narrow.c_str(), 1234567, 2.5);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StdSnprintf)->Arg(1 << 10)->Arg(1 << 20);

// Copies of a 1 KB text: the record of an IString beside a plain u16string.
void BM_IStringCopy(benchmark::State& state)
{
    krString::IString s(std::u16string(1024, u'c').c_str());
    for (auto _ : state) {
        krString::IString copy(s);
        benchmark::DoNotOptimize(copy.asWChar());
    }
}
BENCHMARK(BM_IStringCopy);

void BM_StdU16StringCopy(benchmark::State& state)
{
    std::u16string s(1024, u'c');
    for (auto _ : state) {
        std::u16string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdU16StringCopy);

}  // namespace
