/*
 * Supplies the move, forward, swap and exchange helpers the pointer code builds on, a scope guard
 * that restores a variable, a key/value pair, hash functions for built-in types, pairs and enums,
 * and bit operations for flag enums. GetTypeHash overloads all return uint32 and are merged with
 * HashCombine or HashCombineFast, so composite values hash by combining the hashes of their parts.
 */
#pragma once

#include "CoreTypes.h"

#include <type_traits>
#include <utility>

// Casts to an rvalue; refuses const objects, which would silently copy instead of moving.
template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTemp(T&& Obj) noexcept
{
	// Fails at compile time: casting a const object gives const T&&, which selects the copy
	// constructor.
	static_assert(!std::is_const_v<std::remove_reference_t<T>>, "MoveTemp called on a const object");
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

// Moves when possible, copies const objects.
template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTempIfPossible(T&& Obj) noexcept
{
	// Same cast without the assertion; for a const object the result is const T&& and a copy
	// happens.
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

// A non-const lvalue is bound as const, so the result is made by copying, never by moving from
// Val.
template <typename T>
FORCEINLINE constexpr T CopyTemp(T& Val)
{
	return const_cast<const T&>(Val);
}

template <typename T>
FORCEINLINE constexpr T CopyTemp(const T& Val)
{
	return Val;
}

// An rvalue passes through as an rvalue; no copy is made.
template <typename T>
FORCEINLINE constexpr T&& CopyTemp(T&& Val)
{
	return MoveTemp(Val);
}

// Keeps the category T was deduced with: an lvalue argument stays an lvalue, an rvalue becomes an
// rvalue again.
template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}

template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>&& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}

template <typename T>
FORCEINLINE constexpr void Swap(T& A, T& B) noexcept(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>)
{
	// Three moves; MoveTemp rejects const T, so both arguments must be modifiable.
	T Temp = MoveTemp(A);
	A = MoveTemp(B);
	B = MoveTemp(Temp);
}

template <typename T, typename U = T>
FORCEINLINE constexpr T Exchange(T& Obj, U&& NewValue)
{
	// The old value is moved out before the new one is written, then returned; TUniquePtr's
	// Release and Reset use this to read and replace a pointer in one step.
	T Old = MoveTemp(Obj);
	Obj = Forward<U>(NewValue);
	return Old;
}

// Sets a variable for the lifetime of a scope and restores the old value afterwards.
template <typename RefType, typename AssignedType = RefType>
struct TGuardValue
{
	TGuardValue(RefType& ReferenceValue, const AssignedType& NewValue)
		: RefValue(ReferenceValue)
		, OriginalValue(ReferenceValue)
	{
		// The original was copied before this assignment, so the destructor can put it back.
		RefValue = NewValue;
	}
	~TGuardValue()
	{
		// Runs on every exit from the scope, including early returns.
		RefValue = OriginalValue;
	}
	TGuardValue(const TGuardValue&) = delete;
	TGuardValue& operator=(const TGuardValue&) = delete;

	const AssignedType& operator*() const
	{
		// Returns the saved value, not the current one.
		return OriginalValue;
	}

private:
	// Holds a reference, so the guarded variable must outlive the guard.
	RefType& RefValue;
	AssignedType OriginalValue;
};

// Key/value pair used by TMap and anywhere two values travel together.
template <typename KeyType, typename ValueType>
struct TPair
{
	KeyType Key;
	ValueType Value;

	TPair() = default;
	template <typename K, typename V>
	TPair(K&& InKey, V&& InValue)
		: Key(Forward<K>(InKey))
		, Value(Forward<V>(InValue))
	{
	}

	bool operator==(const TPair& Other) const
	{
		return Key == Other.Key && Value == Other.Value;
	}
	bool operator!=(const TPair& Other) const
	{
		return !(*this == Other);
	}
};

// By-value parameters make deduction decay: TPair("a", 1) deduces TPair<const char*, int>.
template <typename K, typename V>
TPair(K, V) -> TPair<K, V>;

// Folds a second hash into a first one.
FORCEINLINE constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	uint32 B = 0x9e3779b9;
	A += B;
	// Nine rounds mix A, B and C with subtract, xor and shift; C after the last round is returned.
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

FORCEINLINE constexpr uint32 HashCombineFast(uint32 A, uint32 B)
{
	// Cheaper than HashCombine: a single xor of A with B plus shifted copies of A.
	return A ^ (B + 0x9e3779b9 + (A << 6) + (A >> 2));
}

// Hashes for the built-in types; other types provide GetTypeHash next to their declaration.
FORCEINLINE constexpr uint32 GetTypeHash(uint8 A) { return A; }
// Goes through uint8 so negative values land in 0..255: -1 hashes to 255, not 0xFFFFFFFF.
FORCEINLINE constexpr uint32 GetTypeHash(int8 A) { return (uint32)(uint8)A; }
FORCEINLINE constexpr uint32 GetTypeHash(uint16 A) { return A; }
FORCEINLINE constexpr uint32 GetTypeHash(int16 A) { return (uint32)(uint16)A; }
FORCEINLINE constexpr uint32 GetTypeHash(uint32 A) { return A; }
FORCEINLINE constexpr uint32 GetTypeHash(int32 A) { return (uint32)A; }
// Folds the high half in: A = 0x100000002 gives 2 + 1 * 23 = 25.
FORCEINLINE constexpr uint32 GetTypeHash(uint64 A) { return (uint32)A + ((uint32)(A >> 32) * 23); }
FORCEINLINE constexpr uint32 GetTypeHash(int64 A) { return GetTypeHash((uint64)A); }
FORCEINLINE constexpr uint32 GetTypeHash(long long A) { return GetTypeHash((uint64)A); }
FORCEINLINE constexpr uint32 GetTypeHash(unsigned long long A) { return GetTypeHash((uint64)A); }
FORCEINLINE constexpr uint32 GetTypeHash(char A) { return (uint32)(uint8)A; }
FORCEINLINE constexpr uint32 GetTypeHash(char16_t A) { return A; }
FORCEINLINE constexpr uint32 GetTypeHash(char32_t A) { return A; }
FORCEINLINE constexpr uint32 GetTypeHash(wchar_t A) { return (uint32)A; }
FORCEINLINE constexpr uint32 GetTypeHash(bool A) { return A ? 1u : 0u; }
// +0.0 and -0.0 compare equal but differ in bits, so zero is hashed as 0 explicitly.
FORCEINLINE uint32 GetTypeHash(float A) { union { float F; uint32 U; } Bits{A}; return A == 0.0f ? 0u : Bits.U; }
FORCEINLINE uint32 GetTypeHash(double A) { union { double D; uint64 U; } Bits{A}; return A == 0.0 ? 0u : GetTypeHash(Bits.U); }
// The low four address bits are shifted out before folding: 0x1000 and 0x1008 hash alike.
FORCEINLINE uint32 GetTypeHash(const void* A) { UPTRINT V = (UPTRINT)A; return GetTypeHash((uint64)(V >> 4)); }
FORCEINLINE uint32 GetTypeHash(void* A) { return GetTypeHash((const void*)A); }
template <typename T>
FORCEINLINE uint32 GetTypeHash(T* A) { return GetTypeHash((const void*)A); }
template <typename EnumType>
	requires std::is_enum_v<EnumType>
FORCEINLINE constexpr uint32 GetTypeHash(EnumType E)
{
	// Enums hash as their underlying integer.
	return GetTypeHash((std::underlying_type_t<EnumType>)E);
}
template <typename K, typename V>
FORCEINLINE uint32 GetTypeHash(const TPair<K, V>& Pair)
{
	// Depends on both Key and Value, matching TPair::operator==.
	return HashCombineFast(GetTypeHash(Pair.Key), GetTypeHash(Pair.Value));
}

// Declares the bitwise operators for an enum used as a set of flags.
#define ENUM_CLASS_FLAGS(Enum) \
	inline constexpr Enum& operator|=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs | (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr Enum& operator&=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs & (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr Enum& operator^=(Enum& Lhs, Enum Rhs) { return Lhs = (Enum)((std::underlying_type_t<Enum>)Lhs ^ (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr Enum operator|(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs | (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr Enum operator&(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs & (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr Enum operator^(Enum Lhs, Enum Rhs) { return (Enum)((std::underlying_type_t<Enum>)Lhs ^ (std::underlying_type_t<Enum>)Rhs); } \
	inline constexpr bool operator!(Enum E) { return !(std::underlying_type_t<Enum>)E; } \
	inline constexpr Enum operator~(Enum E) { return (Enum)~(std::underlying_type_t<Enum>)E; }

template <typename Enum>
constexpr bool EnumHasAnyFlags(Enum Flags, Enum Contains)
{
	// True if any bit of Contains is set in Flags: Flags 0b0101 with Contains 0b0110 share 0b0100,
	// so true.
	return ((std::underlying_type_t<Enum>)Flags & (std::underlying_type_t<Enum>)Contains) != 0;
}

template <typename Enum>
constexpr bool EnumHasAllFlags(Enum Flags, Enum Contains)
{
	// Every bit of Contains must be set: the same 0b0101 and 0b0110 give 0b0100, not 0b0110, so
	// false; an empty Contains is always true.
	return ((std::underlying_type_t<Enum>)Flags & (std::underlying_type_t<Enum>)Contains) == (std::underlying_type_t<Enum>)Contains;
}

template <typename Enum>
constexpr void EnumAddFlags(Enum& Flags, Enum FlagsToAdd)
{
	Flags = (Enum)((std::underlying_type_t<Enum>)Flags | (std::underlying_type_t<Enum>)FlagsToAdd);
}

template <typename Enum>
constexpr void EnumRemoveFlags(Enum& Flags, Enum FlagsToRemove)
{
	// Clears the given bits by AND with their complement.
	Flags = (Enum)((std::underlying_type_t<Enum>)Flags & ~(std::underlying_type_t<Enum>)FlagsToRemove);
}
