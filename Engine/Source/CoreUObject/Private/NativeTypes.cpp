/*
 * Builds the reflected descriptions of the core math, color, GUID and asset path structs in the
 * /Script/CoreUObject package. Each registrar function gets an FStructRegistrar, adds member
 * properties with their flags, and adds metadata. For GUIDs and paths it also installs export and
 * import text hooks on the UScriptStruct, so each value reads and writes as one string.
 * IMPLEMENT_BASE_STRUCTURE binds each type to its registrar, and RegisterCoreStructs builds all of
 * them by calling TBaseStructure::Get.
 */
#include "Math/Color.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"
#include "Math/IntPoint.h"
#include "Misc/Guid.h"
#include "ObjectWorldPrivate.h"
#include "PropertyTextUtils.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UnrealType.h"

using namespace PropertyTextUtils;

namespace
{
	void RegisterVector(FStructRegistrar& R)
	{
		// The two flags make each component editable and visible to Blueprints, the same for every
		// math and color field below.
		R.Property(TEXT("X"), &FVector::X, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Y"), &FVector::Y, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Z"), &FVector::Z, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
		// Names the library functions Blueprint uses to make and break a vector.
		R.Meta(TEXT("HasNativeMake"), TEXT("/Script/Engine.KismetMathLibrary.MakeVector"));
		R.Meta(TEXT("HasNativeBreak"), TEXT("/Script/Engine.KismetMathLibrary.BreakVector"));
	}

	void RegisterVector2D(FStructRegistrar& R)
	{
		R.Property(TEXT("X"), &FVector2D::X, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Y"), &FVector2D::Y, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterRotator(FStructRegistrar& R)
	{
		R.Property(TEXT("Pitch"), &FRotator::Pitch, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Yaw"), &FRotator::Yaw, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Roll"), &FRotator::Roll, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterQuat(FStructRegistrar& R)
	{
		R.Property(TEXT("X"), &FQuat::X, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Y"), &FQuat::Y, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Z"), &FQuat::Z, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("W"), &FQuat::W, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterTransform(FStructRegistrar& R)
	{
		// These three members are themselves registered structs, a quaternion and two vectors,
		// described by RegisterQuat and RegisterVector.
		R.Property(TEXT("Rotation"), &FTransform::Rotation, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Translation"), &FTransform::Translation, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Scale3D"), &FTransform::Scale3D, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterLinearColor(FStructRegistrar& R)
	{
		R.Property(TEXT("R"), &FLinearColor::R, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("G"), &FLinearColor::G, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("B"), &FLinearColor::B, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("A"), &FLinearColor::A, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterColor(FStructRegistrar& R)
	{
		R.Property(TEXT("B"), &FColor::B, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("G"), &FColor::G, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("R"), &FColor::R, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("A"), &FColor::A, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void RegisterIntPoint(FStructRegistrar& R)
	{
		R.Property(TEXT("X"), &FIntPoint::X, CPF_Edit | CPF_BlueprintVisible);
		R.Property(TEXT("Y"), &FIntPoint::Y, CPF_Edit | CPF_BlueprintVisible);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	// FGuid writes and reads 32 hex digits.
	void ExportGuid(FString& ValueStr, const void* Value, int32)
	{
		// Appends to ValueStr rather than assigning, as the hook may be writing one field of a
		// larger value; the int32 port flags play no part.
		ValueStr += ((const FGuid*)Value)->ToString(EGuidFormats::Digits);
	}

	const TCHAR* ImportGuid(const TCHAR* Buffer, void* Value, int32, FOutputDevice*)
	{
		FString Text;
		SkipWhitespace(Buffer);
		// A quoted GUID is read whole with ReadQuoted, and a failed quoted read rejects the value.
		if (*Buffer == TEXT('"'))
		{
			if (!ReadQuoted(Buffer, Text))
			{
				return nullptr;
			}
		}
		else
		{
			const TCHAR* Start = Buffer;
			// Unquoted text runs while hex digits, hyphens and braces continue, so the digit form
			// ExportGuid writes and the hyphenated or braced forms all reach FGuid::Parse.
			while (FChar::IsHexDigit(*Buffer) || *Buffer == TEXT('-') || *Buffer == TEXT('{') || *Buffer == TEXT('}'))
			{
				++Buffer;
			}
			Text = FString((int32)(Buffer - Start), Start);
		}
		FGuid Guid;
		// The target is written only after Parse succeeds and IsValueEnd accepts what follows, so
		// a rejected import (nullptr) leaves the old GUID in place.
		if (!FGuid::Parse(Text, Guid) || !IsValueEnd(Buffer))
		{
			return nullptr;
		}
		*(FGuid*)Value = Guid;
		return Buffer;
	}

	void RegisterGuid(FStructRegistrar& R)
	{
		// A to D carry no edit or Blueprint flags, unlike the math fields; GUID text goes through
		// the hooks set below.
		R.Property(TEXT("A"), &FGuid::A);
		R.Property(TEXT("B"), &FGuid::B);
		R.Property(TEXT("C"), &FGuid::C);
		R.Property(TEXT("D"), &FGuid::D);
		FStructTextHooks Hooks;
		Hooks.Export = &ExportGuid;
		Hooks.Import = &ImportGuid;
		((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
	}

	// Soft paths write the path (quoted inside larger values) or None.
	void ExportSoftPath(FString& ValueStr, const void* Value, int32 PortFlags)
	{
		((const FSoftObjectPath*)Value)->ExportTextItem(ValueStr, PortFlags);
	}

	const TCHAR* ImportSoftPath(const TCHAR* Buffer, void* Value, int32 PortFlags, FOutputDevice*)
	{
		// PPF_Delimited is added whatever the caller passed; success returns Buffer as
		// ImportTextItem left it, failure nullptr.
		return ((FSoftObjectPath*)Value)->ImportTextItem(Buffer, PortFlags | PPF_Delimited) ? Buffer : nullptr;
	}

	// Used for both FSoftObjectPath and FSoftClassPath, so each struct gets these same hooks and
	// the Blueprint type flag.
	void RegisterSoftObjectPath(FStructRegistrar& R)
	{
		FStructTextHooks Hooks;
		Hooks.Export = &ExportSoftPath;
		Hooks.Import = &ImportSoftPath;
		((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}

	void ExportTopLevelPath(FString& ValueStr, const void* Value, int32 PortFlags)
	{
		const FString Text = ((const FTopLevelAssetPath*)Value)->ToString();
		// An empty path writes None, which ImportTopLevelPath reads back as a reset path; a
		// delimited context quotes the text, otherwise it is written bare.
		if (Text.IsEmpty())
		{
			ValueStr += TEXT("None");
		}
		else if (PortFlags & PPF_Delimited)
		{
			AppendQuoted(ValueStr, Text);
		}
		else
		{
			ValueStr += Text;
		}
	}

	const TCHAR* ImportTopLevelPath(const TCHAR* Buffer, void* Value, int32 PortFlags, FOutputDevice*)
	{
		FString Text;
		// On failure nothing is changed and nullptr is returned; on success the Buffer that
		// ReadValueText leaves is what the import returns.
		if (!ReadValueText(Buffer, Text, true))
		{
			return nullptr;
		}
		(void)PortFlags;
		FTopLevelAssetPath* Path = (FTopLevelAssetPath*)Value;
		// Empty text or None in any case, e.g. none, resets the path instead of failing; any other
		// text must pass TrySetPath.
		if (Text.IsEmpty() || Text.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			Path->Reset();
			return Buffer;
		}
		return Path->TrySetPath(Text) ? Buffer : nullptr;
	}

	void RegisterTopLevelAssetPath(FStructRegistrar& R)
	{
		FStructTextHooks Hooks;
		Hooks.Export = &ExportTopLevelPath;
		Hooks.Import = &ImportTopLevelPath;
		((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
	}
}

// Each line ties a struct to its package and registrar; FSoftClassPath reuses
// RegisterSoftObjectPath.
IMPLEMENT_BASE_STRUCTURE(FVector, TEXT("/Script/CoreUObject"), &RegisterVector)
IMPLEMENT_BASE_STRUCTURE(FVector2D, TEXT("/Script/CoreUObject"), &RegisterVector2D)
IMPLEMENT_BASE_STRUCTURE(FRotator, TEXT("/Script/CoreUObject"), &RegisterRotator)
IMPLEMENT_BASE_STRUCTURE(FQuat, TEXT("/Script/CoreUObject"), &RegisterQuat)
IMPLEMENT_BASE_STRUCTURE(FTransform, TEXT("/Script/CoreUObject"), &RegisterTransform)
IMPLEMENT_BASE_STRUCTURE(FLinearColor, TEXT("/Script/CoreUObject"), &RegisterLinearColor)
IMPLEMENT_BASE_STRUCTURE(FColor, TEXT("/Script/CoreUObject"), &RegisterColor)
IMPLEMENT_BASE_STRUCTURE(FIntPoint, TEXT("/Script/CoreUObject"), &RegisterIntPoint)
IMPLEMENT_BASE_STRUCTURE(FGuid, TEXT("/Script/CoreUObject"), &RegisterGuid)
IMPLEMENT_BASE_STRUCTURE(FSoftObjectPath, TEXT("/Script/CoreUObject"), &RegisterSoftObjectPath)
IMPLEMENT_BASE_STRUCTURE(FSoftClassPath, TEXT("/Script/CoreUObject"), &RegisterSoftObjectPath)
IMPLEMENT_BASE_STRUCTURE(FTopLevelAssetPath, TEXT("/Script/CoreUObject"), &RegisterTopLevelAssetPath)

namespace UE::CoreUObject::Private
{
	void RegisterCoreStructs()
	{
		// Get builds a struct's description on first use; these calls build all twelve now, with
		// FQuat and FVector requested before FTransform, whose properties have those types.
		TBaseStructure<FVector>::Get();
		TBaseStructure<FVector2D>::Get();
		TBaseStructure<FRotator>::Get();
		TBaseStructure<FQuat>::Get();
		TBaseStructure<FTransform>::Get();
		TBaseStructure<FLinearColor>::Get();
		TBaseStructure<FColor>::Get();
		TBaseStructure<FIntPoint>::Get();
		TBaseStructure<FGuid>::Get();
		TBaseStructure<FSoftObjectPath>::Get();
		TBaseStructure<FSoftClassPath>::Get();
		TBaseStructure<FTopLevelAssetPath>::Get();
	}
}
