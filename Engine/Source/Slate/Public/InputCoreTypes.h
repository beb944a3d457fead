#pragma once

#include "CoreMinimal.h"

/** A key of the keyboard, mouse or gamepad, by name ("L", "Enter", "Gamepad_FaceButton_Bottom"). */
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
	/** The name users read ("Space Bar"); a key the key set does not know shows its name. */
	FText GetDisplayName() const;
	/** "Keyboard", "Mouse" or "Gamepad"; None for a key the key set does not know. */
	FName GetMenuCategory() const;
	bool IsGamepadKey() const;
	bool IsMouseButton() const;
	/** A one-dimensional axis (the mouse wheel axis) rather than a button. */
	bool IsAxis1D() const;

	bool operator==(const FKey& Other) const { return KeyName == Other.KeyName; }
	bool operator!=(const FKey& Other) const { return KeyName != Other.KeyName; }
	friend uint32 GetTypeHash(const FKey& Key) { return GetTypeHash(Key.KeyName); }

	/** Public so the reflected struct (/Script/InputCore.Key) can name it as its one member. */
	FName KeyName;
};

/** What the key set records about a key. */
struct FKeyDetails
{
	FKey Key;
	FText DisplayName;
	FName MenuCategory;
	bool bIsGamepadKey = false;
	bool bIsMouseButton = false;
	bool bIsAxis1D = false;
};

#define SORVAN_EKEYS_LIST(Key) \
	Key(A) Key(B) Key(C) Key(D) Key(E) Key(F) Key(G) Key(H) Key(I) Key(J) Key(K) Key(L) Key(M) \
	Key(N) Key(O) Key(P) Key(Q) Key(R) Key(S) Key(T) Key(U) Key(V) Key(W) Key(X) Key(Y) Key(Z) \
	Key(Zero) Key(One) Key(Two) Key(Three) Key(Four) Key(Five) Key(Six) Key(Seven) Key(Eight) Key(Nine) \
	Key(F1) Key(F2) Key(F3) Key(F4) Key(F5) Key(F6) Key(F7) Key(F8) Key(F9) Key(F10) Key(F11) Key(F12) \
	Key(Enter) Key(Escape) Key(Tab) Key(SpaceBar) Key(BackSpace) Key(Delete) Key(Insert) Key(Home) Key(End) \
	Key(PageUp) Key(PageDown) Key(Left) Key(Up) Key(Right) Key(Down) \
	Key(LeftShift) Key(RightShift) Key(LeftControl) Key(RightControl) Key(LeftAlt) Key(RightAlt) \
	Key(LeftCommand) Key(RightCommand) Key(LeftMouseButton) Key(RightMouseButton) Key(MiddleMouseButton) \
	Key(MouseScrollUp) Key(MouseScrollDown) Key(MouseWheelAxis) \
	Key(Gamepad_FaceButton_Bottom) Key(Gamepad_FaceButton_Right) Key(Gamepad_FaceButton_Left) Key(Gamepad_FaceButton_Top) \
	Key(Gamepad_LeftShoulder) Key(Gamepad_RightShoulder) Key(Gamepad_Special_Left) Key(Gamepad_Special_Right)

/** The known keys. */
struct EKeys
{
#define SORVAN_DECLARE_KEY(Name) static const FKey Name;
	SORVAN_EKEYS_LIST(SORVAN_DECLARE_KEY)
#undef SORVAN_DECLARE_KEY
	static const FKey Invalid;

	static const FName NAME_KeyboardCategory;
	static const FName NAME_MouseCategory;
	static const FName NAME_GamepadCategory;

	/** Every key of the set, in the order menus list them. */
	static void GetAllKeys(TArray<FKey>& OutKeys);
	/** The details of a key, or nullptr when the set does not know it. */
	static const FKeyDetails* GetKeyDetails(const FKey& Key);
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
