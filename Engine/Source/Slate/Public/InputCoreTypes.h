#pragma once

#include "CoreMinimal.h"

/** A key of the keyboard or mouse, by name ("L", "Enter"). */
struct FKey
{
	FKey() = default;
	FKey(const FName InName)
		: KeyName(InName)
	{
	}
	FKey(const TCHAR* InName)
		: KeyName(InName)
	{
	}

	bool IsValid() const { return !KeyName.IsNone(); }
	FName GetFName() const { return KeyName; }
	FString ToString() const { return KeyName.ToString(); }
	FText GetDisplayName() const { return FText::FromName(KeyName); }

	bool operator==(const FKey& Other) const { return KeyName == Other.KeyName; }
	bool operator!=(const FKey& Other) const { return KeyName != Other.KeyName; }
	friend uint32 GetTypeHash(const FKey& Key) { return GetTypeHash(Key.KeyName); }

private:
	FName KeyName;
};

#define SORVAN_EKEYS_LIST(Key) \
	Key(A) Key(B) Key(C) Key(D) Key(E) Key(F) Key(G) Key(H) Key(I) Key(J) Key(K) Key(L) Key(M) \
	Key(N) Key(O) Key(P) Key(Q) Key(R) Key(S) Key(T) Key(U) Key(V) Key(W) Key(X) Key(Y) Key(Z) \
	Key(Zero) Key(One) Key(Two) Key(Three) Key(Four) Key(Five) Key(Six) Key(Seven) Key(Eight) Key(Nine) \
	Key(F1) Key(F2) Key(F3) Key(F4) Key(F5) Key(F6) Key(F7) Key(F8) Key(F9) Key(F10) Key(F11) Key(F12) \
	Key(Enter) Key(Escape) Key(Tab) Key(SpaceBar) Key(BackSpace) Key(Delete) Key(Insert) Key(Home) Key(End) \
	Key(PageUp) Key(PageDown) Key(Left) Key(Up) Key(Right) Key(Down) \
	Key(LeftShift) Key(RightShift) Key(LeftControl) Key(RightControl) Key(LeftAlt) Key(RightAlt) \
	Key(LeftCommand) Key(RightCommand) Key(LeftMouseButton) Key(RightMouseButton) Key(MiddleMouseButton)

/** The known keys. */
struct EKeys
{
#define SORVAN_DECLARE_KEY(Name) static const FKey Name;
	SORVAN_EKEYS_LIST(SORVAN_DECLARE_KEY)
#undef SORVAN_DECLARE_KEY
	static const FKey Invalid;
};

namespace EModifierKey
{
	enum Type : uint8
	{
		None = 0,
		Control = 1 << 0,
		Alt = 1 << 1,
		Shift = 1 << 2,
		Command = 1 << 3,
	};

	constexpr Type operator|(Type A, Type B) { return static_cast<Type>(static_cast<uint8>(A) | static_cast<uint8>(B)); }
	constexpr Type operator&(Type A, Type B) { return static_cast<Type>(static_cast<uint8>(A) & static_cast<uint8>(B)); }

	inline Type FromBools(bool bControl, bool bAlt, bool bShift, bool bCommand)
	{
		return static_cast<Type>((bControl ? Control : 0) | (bAlt ? Alt : 0) | (bShift ? Shift : 0) | (bCommand ? Command : 0));
	}
}
