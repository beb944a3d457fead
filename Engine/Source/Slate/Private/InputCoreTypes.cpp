/*
 * Supplies the key metadata behind FKey's queries. A fixed table of rows, each holding an
 * identifier, a display name and a kind, is turned once into FKeyDetails and kept in a
 * function-local static array. GetKeyDetails scans that array for a key, and every FKey query
 * method goes through it. When a key has no row, each query falls back to a neutral answer: the
 * raw name, None or false. The menu category names used for keyboard, mouse and gamepad keys are
 * defined here too.
 */
#include "InputCoreTypes.h"

const FName EKeys::NAME_KeyboardCategory(TEXT("Keyboard"));
const FName EKeys::NAME_MouseCategory(TEXT("Mouse"));
const FName EKeys::NAME_GamepadCategory(TEXT("Gamepad"));

namespace InputCoreTypesPrivate
{
	// The kind decides which detail flag MakeDetails sets and which menu category the key gets.
	enum class EKind : uint8 { Keyboard, Mouse, MouseAxis, Gamepad };

	// Name becomes the FKey identifier and DisplayName the text users see; both are literals that
	// last for the whole program.
	struct FKeyRow
	{
		const TCHAR* Name;
		const TCHAR* DisplayName;
		EKind Kind;
	};

	// The display names users read in menus and on nodes.
	const FKeyRow KeyRows[] = {
		{ TEXT("A"), TEXT("A"), EKind::Keyboard }, { TEXT("B"), TEXT("B"), EKind::Keyboard }, { TEXT("C"), TEXT("C"), EKind::Keyboard },
		{ TEXT("D"), TEXT("D"), EKind::Keyboard }, { TEXT("E"), TEXT("E"), EKind::Keyboard }, { TEXT("F"), TEXT("F"), EKind::Keyboard },
		{ TEXT("G"), TEXT("G"), EKind::Keyboard }, { TEXT("H"), TEXT("H"), EKind::Keyboard }, { TEXT("I"), TEXT("I"), EKind::Keyboard },
		{ TEXT("J"), TEXT("J"), EKind::Keyboard }, { TEXT("K"), TEXT("K"), EKind::Keyboard }, { TEXT("L"), TEXT("L"), EKind::Keyboard },
		{ TEXT("M"), TEXT("M"), EKind::Keyboard }, { TEXT("N"), TEXT("N"), EKind::Keyboard }, { TEXT("O"), TEXT("O"), EKind::Keyboard },
		{ TEXT("P"), TEXT("P"), EKind::Keyboard }, { TEXT("Q"), TEXT("Q"), EKind::Keyboard }, { TEXT("R"), TEXT("R"), EKind::Keyboard },
		{ TEXT("S"), TEXT("S"), EKind::Keyboard }, { TEXT("T"), TEXT("T"), EKind::Keyboard }, { TEXT("U"), TEXT("U"), EKind::Keyboard },
		{ TEXT("V"), TEXT("V"), EKind::Keyboard }, { TEXT("W"), TEXT("W"), EKind::Keyboard }, { TEXT("X"), TEXT("X"), EKind::Keyboard },
		{ TEXT("Y"), TEXT("Y"), EKind::Keyboard }, { TEXT("Z"), TEXT("Z"), EKind::Keyboard },
		{ TEXT("Zero"), TEXT("0"), EKind::Keyboard }, { TEXT("One"), TEXT("1"), EKind::Keyboard }, { TEXT("Two"), TEXT("2"), EKind::Keyboard },
		{ TEXT("Three"), TEXT("3"), EKind::Keyboard }, { TEXT("Four"), TEXT("4"), EKind::Keyboard }, { TEXT("Five"), TEXT("5"), EKind::Keyboard },
		{ TEXT("Six"), TEXT("6"), EKind::Keyboard }, { TEXT("Seven"), TEXT("7"), EKind::Keyboard }, { TEXT("Eight"), TEXT("8"), EKind::Keyboard },
		{ TEXT("Nine"), TEXT("9"), EKind::Keyboard },
		{ TEXT("F1"), TEXT("F1"), EKind::Keyboard }, { TEXT("F2"), TEXT("F2"), EKind::Keyboard }, { TEXT("F3"), TEXT("F3"), EKind::Keyboard },
		{ TEXT("F4"), TEXT("F4"), EKind::Keyboard }, { TEXT("F5"), TEXT("F5"), EKind::Keyboard }, { TEXT("F6"), TEXT("F6"), EKind::Keyboard },
		{ TEXT("F7"), TEXT("F7"), EKind::Keyboard }, { TEXT("F8"), TEXT("F8"), EKind::Keyboard }, { TEXT("F9"), TEXT("F9"), EKind::Keyboard },
		{ TEXT("F10"), TEXT("F10"), EKind::Keyboard }, { TEXT("F11"), TEXT("F11"), EKind::Keyboard }, { TEXT("F12"), TEXT("F12"), EKind::Keyboard },
		{ TEXT("Enter"), TEXT("Enter"), EKind::Keyboard }, { TEXT("Escape"), TEXT("Escape"), EKind::Keyboard }, { TEXT("Tab"), TEXT("Tab"), EKind::Keyboard },
		{ TEXT("SpaceBar"), TEXT("Space Bar"), EKind::Keyboard }, { TEXT("BackSpace"), TEXT("Backspace"), EKind::Keyboard },
		{ TEXT("Delete"), TEXT("Delete"), EKind::Keyboard }, { TEXT("Insert"), TEXT("Insert"), EKind::Keyboard },
		{ TEXT("Home"), TEXT("Home"), EKind::Keyboard }, { TEXT("End"), TEXT("End"), EKind::Keyboard },
		{ TEXT("PageUp"), TEXT("Page Up"), EKind::Keyboard }, { TEXT("PageDown"), TEXT("Page Down"), EKind::Keyboard },
		{ TEXT("Left"), TEXT("Left"), EKind::Keyboard }, { TEXT("Up"), TEXT("Up"), EKind::Keyboard },
		{ TEXT("Right"), TEXT("Right"), EKind::Keyboard }, { TEXT("Down"), TEXT("Down"), EKind::Keyboard },
		{ TEXT("LeftShift"), TEXT("Left Shift"), EKind::Keyboard }, { TEXT("RightShift"), TEXT("Right Shift"), EKind::Keyboard },
		{ TEXT("LeftControl"), TEXT("Left Ctrl"), EKind::Keyboard }, { TEXT("RightControl"), TEXT("Right Ctrl"), EKind::Keyboard },
		{ TEXT("LeftAlt"), TEXT("Left Alt"), EKind::Keyboard }, { TEXT("RightAlt"), TEXT("Right Alt"), EKind::Keyboard },
		{ TEXT("LeftCommand"), TEXT("Left Cmd"), EKind::Keyboard }, { TEXT("RightCommand"), TEXT("Right Cmd"), EKind::Keyboard },
		{ TEXT("LeftMouseButton"), TEXT("Left Mouse Button"), EKind::Mouse }, { TEXT("RightMouseButton"), TEXT("Right Mouse Button"), EKind::Mouse },
		{ TEXT("MiddleMouseButton"), TEXT("Middle Mouse Button"), EKind::Mouse },
		{ TEXT("MouseScrollUp"), TEXT("Mouse Wheel Up"), EKind::Mouse }, { TEXT("MouseScrollDown"), TEXT("Mouse Wheel Down"), EKind::Mouse },
		{ TEXT("MouseX"), TEXT("Mouse X"), EKind::MouseAxis }, { TEXT("MouseY"), TEXT("Mouse Y"), EKind::MouseAxis },
		{ TEXT("MouseWheelAxis"), TEXT("Mouse Wheel Axis"), EKind::MouseAxis },
		{ TEXT("Gamepad_FaceButton_Bottom"), TEXT("Gamepad Face Button Bottom"), EKind::Gamepad },
		{ TEXT("Gamepad_FaceButton_Right"), TEXT("Gamepad Face Button Right"), EKind::Gamepad },
		{ TEXT("Gamepad_FaceButton_Left"), TEXT("Gamepad Face Button Left"), EKind::Gamepad },
		{ TEXT("Gamepad_FaceButton_Top"), TEXT("Gamepad Face Button Top"), EKind::Gamepad },
		{ TEXT("Gamepad_LeftShoulder"), TEXT("Gamepad Left Shoulder"), EKind::Gamepad },
		{ TEXT("Gamepad_RightShoulder"), TEXT("Gamepad Right Shoulder"), EKind::Gamepad },
		{ TEXT("Gamepad_Special_Left"), TEXT("Gamepad Special Left"), EKind::Gamepad },
		{ TEXT("Gamepad_Special_Right"), TEXT("Gamepad Special Right"), EKind::Gamepad },
	};

	// Kind selects at most one flag. Keyboard rows go to the keyboard category and Gamepad rows to
	// the gamepad category. Mouse buttons and MouseAxis rows both go to the mouse category. For
	// example, the MouseX row gets bIsAxis1D true, bIsMouseButton false and the mouse category.
	FKeyDetails MakeDetails(const FKeyRow& Row)
	{
		FKeyDetails Details;
		Details.Key = FKey(Row.Name);
		Details.DisplayName = FText::FromString(Row.DisplayName);
		Details.bIsGamepadKey = Row.Kind == EKind::Gamepad;
		Details.bIsMouseButton = Row.Kind == EKind::Mouse;
		Details.bIsAxis1D = Row.Kind == EKind::MouseAxis;
		Details.MenuCategory = Row.Kind == EKind::Keyboard ? EKeys::NAME_KeyboardCategory : Row.Kind == EKind::Gamepad ? EKeys::NAME_GamepadCategory : EKeys::NAME_MouseCategory;
		return Details;
	}

	// Built on the first call from KeyRows in table order and never changed afterwards, so
	// pointers returned by GetKeyDetails stay valid. Initialisation of the local static runs once,
	// even when several threads call this at the same time. The table order is also the order of
	// GetAllKeys.
	const TArray<FKeyDetails>& AllDetails()
	{
		static const TArray<FKeyDetails> Details = []()
		{
			TArray<FKeyDetails> Result;
			for (const FKeyRow& Row : KeyRows)
			{
				Result.Add(MakeDetails(Row));
			}
			return Result;
		}();
		return Details;
	}
}

// Replaces the contents of OutKeys instead of appending, giving one key per table row in table
// order. EKeys::Invalid is not included because it has no row.
void EKeys::GetAllKeys(TArray<FKey>& OutKeys)
{
	OutKeys.Reset();
	for (const FKeyDetails& Details : InputCoreTypesPrivate::AllDetails())
	{
		OutKeys.Add(Details.Key);
	}
}

// A key with no name, such as EKeys::Invalid, returns null without searching. Otherwise the whole
// array is scanned comparing keys, and a key with no row also gives null.
const FKeyDetails* EKeys::GetKeyDetails(const FKey& Key)
{
	if (Key.KeyName.IsNone())
	{
		return nullptr;
	}
	return InputCoreTypesPrivate::AllDetails().FindByPredicate([&Key](const FKeyDetails& Details) { return Details.Key == Key; });
}

// A key without a row shows its raw name, so a key named "Foo" with no row displays "Foo".
FText FKey::GetDisplayName() const
{
	const FKeyDetails* Details = EKeys::GetKeyDetails(*this);
	return Details ? Details->DisplayName : FText::FromName(KeyName);
}

// NAME_None for keys without a row.
FName FKey::GetMenuCategory() const
{
	const FKeyDetails* Details = EKeys::GetKeyDetails(*this);
	return Details ? Details->MenuCategory : NAME_None;
}

// This query and the two below all return false for keys without a row.
bool FKey::IsGamepadKey() const
{
	const FKeyDetails* Details = EKeys::GetKeyDetails(*this);
	return Details && Details->bIsGamepadKey;
}

bool FKey::IsMouseButton() const
{
	const FKeyDetails* Details = EKeys::GetKeyDetails(*this);
	return Details && Details->bIsMouseButton;
}

bool FKey::IsAxis1D() const
{
	const FKeyDetails* Details = EKeys::GetKeyDetails(*this);
	return Details && Details->bIsAxis1D;
}
