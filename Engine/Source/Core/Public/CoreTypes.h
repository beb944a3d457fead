/*
 * Supplies fixed-width integer aliases, char16_t as the engine's TCHAR with TEXT building matching
 * literals, fixed platform and build switches, numeric limits, an array-count helper and the
 * assertion macros. check, checkf and verify evaluate their expression and call a non-returning
 * failure handler when it is false; the Slow variants expand to an empty statement; ensure and its
 * variants report through OnEnsureFailed and evaluate to false, letting the caller continue.
 */
#pragma once

// Fixed-size types, character types and the assertion macros every module relies on.

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using PTRINT = std::intptr_t;
using UPTRINT = std::uintptr_t;

// Text is UTF-16 everywhere so lengths and cuts count the same code units on every platform.
using TCHAR = char16_t;
using ANSICHAR = char;
using UTF8CHAR = char8_t;
using UTF16CHAR = char16_t;
using UTF32CHAR = char32_t;
using WIDECHAR = wchar_t;

// Going through a second macro lets TEXT's argument expand first, so TEXT(SOME_MACRO) prefixes u
// to the expanded literal; TEXT("a") becomes u"a", a char16_t literal.
#define TEXT_PASTE(x) u##x
#define TEXT(x) TEXT_PASTE(x)

// These switches are fixed here, so every build sees Linux with editor data and non-shipping
// checks enabled.
#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0
#define PLATFORM_MAC 0
#define WITH_EDITOR 1
#define WITH_EDITORONLY_DATA 1
#define UE_BUILD_SHIPPING 0
#define UE_BUILD_DEBUG 0
#define CORE_API

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define UE_NODISCARD [[nodiscard]]

// The value searches return for "not found".
enum { INDEX_NONE = -1 };
enum EForceInit { ForceInit, ForceInitToZero };
enum ENoInit { NoInit };

#define MIN_uint8 ((uint8)0x00)
#define MIN_uint16 ((uint16)0x0000)
#define MIN_uint32 ((uint32)0x00000000)
#define MIN_uint64 ((uint64)0x0000000000000000)
#define MIN_int8 ((int8)-128)
#define MIN_int16 ((int16)-32768)
// 0x80000000 is out of int32 range, so the conversion wraps to -2147483648, which C++20 defines
// for signed targets.
#define MIN_int32 ((int32)0x80000000)
#define MIN_int64 ((int64)0x8000000000000000)
#define MAX_uint8 ((uint8)0xff)
#define MAX_uint16 ((uint16)0xffff)
#define MAX_uint32 ((uint32)0xffffffff)
#define MAX_uint64 ((uint64)0xffffffffffffffff)
#define MAX_int8 ((int8)0x7f)
#define MAX_int16 ((int16)0x7fff)
#define MAX_int32 ((int32)0x7fffffff)
#define MAX_int64 ((int64)0x7fffffffffffffff)
#define MIN_flt (1.175494351e-38F)
#define MAX_flt (3.402823466e+38F)
#define MIN_dbl (2.2250738585072014e-308)
#define MAX_dbl (1.7976931348623158e+308)

// Declared only, never defined: it binds only to a real array reference, so passing a pointer
// fails to compile, and sizeof of its return type yields N without calling it.
template <typename T, SIZE_T N>
char (&UEArrayCountHelper(const T (&)[N]))[N];
#define UE_ARRAY_COUNT(Array) (sizeof(UEArrayCountHelper(Array)) + 0)

namespace UE::Core::Private
{
	// Reports a failed assertion on stderr and stops the process.
	[[noreturn]] void OnCheckFailed(const char* Expr, const char* File, int Line, const TCHAR* Message);
	// Reports a failed ensure on stderr (once per call site) and returns false.
	bool OnEnsureFailed(bool& bFiredBefore, const char* Expr, const char* File, int Line, const TCHAR* Message);
}

// The do-while(0) wrapper makes the macro a single statement, so it works as the body of an if
// that has an else.
#define check(expr) \
	do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::OnCheckFailed(#expr, __FILE__, __LINE__, nullptr); } } while (0)
#define checkf(expr, fmt, ...) \
	do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::OnCheckFailed(#expr, __FILE__, __LINE__, *FString::Printf(fmt, ##__VA_ARGS__)); } } while (0)
#define checkNoEntry() ::UE::Core::Private::OnCheckFailed("Enclosing block should never be called", __FILE__, __LINE__, nullptr)
// The expression is discarded, not evaluated, so side effects inside checkSlow never happen in
// this build.
#define checkSlow(expr) do { } while (0)
#define checkfSlow(expr, fmt, ...) do { } while (0)
#define verify(expr) \
	do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::OnCheckFailed(#expr, __FILE__, __LINE__, nullptr); } } while (0)
#define verifyf(expr, fmt, ...) checkf(expr, fmt, ##__VA_ARGS__)
#define unimplemented() ::UE::Core::Private::OnCheckFailed("Unimplemented function called", __FILE__, __LINE__, nullptr)

// Each expansion creates its own lambda with its own static flag, so one call site reports at most
// once; the || short-circuit runs the lambda only on failure, and the whole expression is then
// false.
#define ensure(expr) \
	(LIKELY(!!(expr)) || [](const char* File, int Line) { static bool bFired = false; return ::UE::Core::Private::OnEnsureFailed(bFired, #expr, File, Line, nullptr); }(__FILE__, __LINE__))
// Captures by reference so the format arguments from the call site reach Printf inside the lambda.
#define ensureMsgf(expr, fmt, ...) \
	(LIKELY(!!(expr)) || [&](const char* File, int Line) { static bool bFired = false; return ::UE::Core::Private::OnEnsureFailed(bFired, #expr, File, Line, *FString::Printf(fmt, ##__VA_ARGS__)); }(__FILE__, __LINE__))
// The flag is a fresh local on every failure, so each failure is reported, not just the first.
#define ensureAlways(expr) \
	(LIKELY(!!(expr)) || [](const char* File, int Line) { bool bFired = false; return ::UE::Core::Private::OnEnsureFailed(bFired, #expr, File, Line, nullptr); }(__FILE__, __LINE__))
#define ensureAlwaysMsgf(expr, fmt, ...) \
	(LIKELY(!!(expr)) || [&](const char* File, int Line) { bool bFired = false; return ::UE::Core::Private::OnEnsureFailed(bFired, #expr, File, Line, *FString::Printf(fmt, ##__VA_ARGS__)); }(__FILE__, __LINE__))
