/*
 * Implements the K2 graph schema: pin-type vocabulary, connection rules, pin defaults and the
 * starting contents of new graphs. ConvertPropertyToPinType turns properties into pin types,
 * TypeToText names those types for users, and ArePinTypesCompatible compares them.
 * CanCreateConnection relies on that comparison and falls back to an autocast search over every
 * loaded class. IsPinDefaultValid gates TrySetDefaultValue and TrySetDefaultObject, and every
 * marked change dirties the owning Blueprint. SplitPin expands a struct pin into member pins whose
 * defaults come from the parent's value, a native make function or the struct's declared defaults.
 */
#include "EdGraphSchema_K2.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_AssignDelegate.h"
#include "K2Node_CommutativeAssociativeBinaryOperator.h"
#include "K2Node_CreateDelegate.h"
#include "K2Node_EnhancedInputAction.h"
#include "K2Node_EnumLiteral.h"
#include "K2Node_GetArrayItem.h"
#include "K2Node_GetSubsystem.h"
#include "K2Node_InputAxisKeyEvent.h"
#include "K2Node_InputDebugKey.h"
#include "K2Node_InputVectorAxisEvent.h"
#include "K2Node_MultiGate.h"
#include "K2Node_ActorBoundEvent.h"
#include "K2Node_AddComponent.h"
#include "K2Node_AddComponentByClass.h"
#include "K2Node_AsyncAction.h"
#include "K2Node_CallFunctionOnMember.h"
#include "K2Node_CallMaterialParameterCollectionFunction.h"
#include "K2Node_ClassDynamicCast.h"
#include "K2Node_Copy.h"
#include "K2Node_EnumEquality.h"
#include "K2Node_EnumInequality.h"
#include "K2Node_GetInputVectorAxisValue.h"
#include "K2Node_GetNumEnumEntries.h"
#include "K2Node_VariableSetRef.h"
#include "K2Node_ConvertAsset.h"
#include "K2Node_DoOnceMultiInput.h"
#include "K2Node_EaseFunction.h"
#include "K2Node_GetClassDefaults.h"
#include "K2Node_GetDataTableRow.h"
#include "K2Node_InputTouch.h"
#include "K2Node_LoadAsset.h"
#include "K2Node_MathExpression.h"
#include "K2Node_BitmaskLiteral.h"
#include "K2Node_CallArrayFunction.h"
#include "K2Node_CallDataTableFunction.h"
#include "K2Node_CallParentFunction.h"
#include "K2Node_CastByteToEnum.h"
#include "K2Node_ForEachElementInEnum.h"
#include "K2Node_GetEnumeratorNameAsString.h"
#include "K2Node_GetInputAxisKeyValue.h"
#include "K2Node_GetInputAxisValue.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_CreateWidget.h"
#include "K2Node_FormatText.h"
#include "K2Node_GenericCreateObject.h"
#include "K2Node_GenericToText.h"
#include "K2Node_MakeContainer.h"
#include "K2Node_Message.h"
#include "K2Node_PromotableOperator.h"
#include "K2Node_SetFieldsInStruct.h"
#include "K2Node_SwitchEnum.h"
#include "K2Node_SwitchInteger.h"
#include "K2Node_SwitchName.h"
#include "K2Node_SwitchString.h"
#include "K2Node_Timeline.h"
#include "K2Node_AddDelegate.h"
#include "K2Node_AssignmentStatement.h"
#include "K2Node_BreakStruct.h"
#include "K2Node_CallDelegate.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ClearDelegate.h"
#include "K2Node_Composite.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_DynamicCast.h"
#include "K2Node_EditablePinBase.h"
#include "K2Node_ExecutionSequence.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_IfThenElse.h"
#include "K2Node_Knot.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_MakeStruct.h"
#include "K2Node_RemoveDelegate.h"
#include "K2Node_Select.h"
#include "K2Node_Self.h"
#include "K2Node_SpawnActorFromClass.h"
#include "K2Node_TemporaryVariable.h"
#include "K2Node_Tunnel.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"
#include "Templates/Casts.h"
#include "Math/Transform.h"
#include "UObject/UObjectGlobals.h"

#include <cstring>

IMPLEMENT_CLASS(UEdGraphSchema_K2, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UEdGraphSchema_K2::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

// The node classes register with the schema: text import finds any of them by path, also those no code names directly.
extern UClass* (*const GBlueprintGraphNodeClasses[])();
// Each entry is a class's StaticClass function rather than the class object, and calling an entry
// yields the class. The extern declaration above gives this const array external linkage, which a
// const namespace-scope array would otherwise lack.
UClass* (*const GBlueprintGraphNodeClasses[])() = {&UK2Node_Event::StaticClass, &UK2Node_CustomEvent::StaticClass, &UK2Node_FunctionEntry::StaticClass,
	&UK2Node_FunctionResult::StaticClass, &UK2Node_CallFunction::StaticClass, &UK2Node_VariableGet::StaticClass, &UK2Node_VariableSet::StaticClass,
	&UK2Node_Self::StaticClass, &UK2Node_IfThenElse::StaticClass, &UK2Node_ExecutionSequence::StaticClass, &UK2Node_DynamicCast::StaticClass,
	&UK2Node_MacroInstance::StaticClass, &UK2Node_Tunnel::StaticClass, &UK2Node_Composite::StaticClass, &UK2Node_Knot::StaticClass,
	&UK2Node_AddDelegate::StaticClass, &UK2Node_RemoveDelegate::StaticClass, &UK2Node_ClearDelegate::StaticClass, &UK2Node_CallDelegate::StaticClass,
	&UK2Node_SpawnActorFromClass::StaticClass, &UK2Node_MakeStruct::StaticClass, &UK2Node_BreakStruct::StaticClass, &UK2Node_Select::StaticClass,
	&UK2Node_TemporaryVariable::StaticClass, &UK2Node_AssignmentStatement::StaticClass, &UK2Node_AssignDelegate::StaticClass, &UK2Node_SwitchInteger::StaticClass,
	&UK2Node_SwitchString::StaticClass, &UK2Node_SwitchName::StaticClass, &UK2Node_SwitchEnum::StaticClass, &UK2Node_Timeline::StaticClass, &UK2Node_MakeArray::StaticClass,
	&UK2Node_MakeSet::StaticClass, &UK2Node_MakeMap::StaticClass, &UK2Node_FormatText::StaticClass, &UK2Node_GenericCreateObject::StaticClass, &UK2Node_CreateWidget::StaticClass,
	&UK2Node_SetFieldsInStruct::StaticClass, &UK2Node_PromotableOperator::StaticClass, &UK2Node_ComponentBoundEvent::StaticClass, &UK2Node_Message::StaticClass,
	&UK2Node_GetArrayItem::StaticClass, &UK2Node_CommutativeAssociativeBinaryOperator::StaticClass, &UK2Node_EnumLiteral::StaticClass, &UK2Node_CreateDelegate::StaticClass,
	&UK2Node_MultiGate::StaticClass, &UK2Node_InputAxisKeyEvent::StaticClass, &UK2Node_InputVectorAxisEvent::StaticClass, &UK2Node_InputDebugKey::StaticClass,
	&UK2Node_GetSubsystem::StaticClass, &UK2Node_GetSubsystemFromPC::StaticClass, &UK2Node_GetEngineSubsystem::StaticClass, &UK2Node_GetEditorSubsystem::StaticClass,
	&UK2Node_EnhancedInputAction::StaticClass, &UK2Node_BaseAsyncTask::StaticClass, &UK2Node_AsyncAction::StaticClass, &UK2Node_GetEnumeratorName::StaticClass,
	&UK2Node_GetEnumeratorNameAsString::StaticClass, &UK2Node_CastByteToEnum::StaticClass, &UK2Node_ForEachElementInEnum::StaticClass, &UK2Node_BitmaskLiteral::StaticClass,
	&UK2Node_CallArrayFunction::StaticClass, &UK2Node_CallDataTableFunction::StaticClass, &UK2Node_CallParentFunction::StaticClass, &UK2Node_GetInputAxisValue::StaticClass,
	&UK2Node_GetInputAxisKeyValue::StaticClass, &UK2Node_ClassDynamicCast::StaticClass, &UK2Node_GetClassDefaults::StaticClass, &UK2Node_LoadAsset::StaticClass,
	&UK2Node_LoadAssetClass::StaticClass, &UK2Node_ConvertAsset::StaticClass, &UK2Node_AddComponent::StaticClass, &UK2Node_AddComponentByClass::StaticClass,
	&UK2Node_GetDataTableRow::StaticClass, &UK2Node_EaseFunction::StaticClass, &UK2Node_DoOnceMultiInput::StaticClass, &UK2Node_ActorBoundEvent::StaticClass,
	&UK2Node_MathExpression::StaticClass, &UK2Node_InputTouch::StaticClass, &UK2Node_CallFunctionOnMember::StaticClass,
	&UK2Node_CallMaterialParameterCollectionFunction::StaticClass, &UK2Node_GetNumEnumEntries::StaticClass, &UK2Node_EnumEquality::StaticClass,
	&UK2Node_EnumInequality::StaticClass, &UK2Node_GetInputVectorAxisValue::StaticClass, &UK2Node_VariableSetRef::StaticClass, &UK2Node_Copy::StaticClass,
	&UK2Node_GenericToText::StaticClass};

// The text is what gets compared, so constants sharing a text are the same name. PSC_Self and
// PN_Self are both "self", and PN_DelegateEntry equals PC_Delegate.
const FName UEdGraphSchema_K2::PC_Exec(TEXT("exec"));
const FName UEdGraphSchema_K2::PC_Boolean(TEXT("bool"));
const FName UEdGraphSchema_K2::PC_Byte(TEXT("byte"));
const FName UEdGraphSchema_K2::PC_Class(TEXT("class"));
const FName UEdGraphSchema_K2::PC_Int(TEXT("int"));
const FName UEdGraphSchema_K2::PC_Int64(TEXT("int64"));
const FName UEdGraphSchema_K2::PC_Float(TEXT("float"));
const FName UEdGraphSchema_K2::PC_Double(TEXT("double"));
const FName UEdGraphSchema_K2::PC_Real(TEXT("real"));
const FName UEdGraphSchema_K2::PC_Name(TEXT("name"));
const FName UEdGraphSchema_K2::PC_Delegate(TEXT("delegate"));
const FName UEdGraphSchema_K2::PC_MCDelegate(TEXT("mcdelegate"));
const FName UEdGraphSchema_K2::PC_Object(TEXT("object"));
const FName UEdGraphSchema_K2::PC_Interface(TEXT("interface"));
const FName UEdGraphSchema_K2::PC_String(TEXT("string"));
const FName UEdGraphSchema_K2::PC_Text(TEXT("text"));
const FName UEdGraphSchema_K2::PC_Struct(TEXT("struct"));
const FName UEdGraphSchema_K2::PC_Wildcard(TEXT("wildcard"));
const FName UEdGraphSchema_K2::PC_FieldPath(TEXT("fieldpath"));
const FName UEdGraphSchema_K2::PC_Enum(TEXT("enum"));
const FName UEdGraphSchema_K2::PC_SoftObject(TEXT("softobject"));
const FName UEdGraphSchema_K2::PC_SoftClass(TEXT("softclass"));
const FName UEdGraphSchema_K2::PSC_Self(TEXT("self"));
const FName UEdGraphSchema_K2::PSC_Index(TEXT("index"));
const FName UEdGraphSchema_K2::PSC_Bitmask(TEXT("bitmask"));
const FName UEdGraphSchema_K2::PN_Execute(TEXT("execute"));
const FName UEdGraphSchema_K2::PN_Then(TEXT("then"));
const FName UEdGraphSchema_K2::PN_Completed(TEXT("Completed"));
const FName UEdGraphSchema_K2::PN_DelegateEntry(TEXT("delegate"));
const FName UEdGraphSchema_K2::PN_EntryPoint(TEXT("EntryPoint"));
const FName UEdGraphSchema_K2::PN_Self(TEXT("self"));
const FName UEdGraphSchema_K2::PN_Else(TEXT("else"));
const FName UEdGraphSchema_K2::PN_Loop(TEXT("loop"));
const FName UEdGraphSchema_K2::PN_After(TEXT("after"));
const FName UEdGraphSchema_K2::PN_ReturnValue(TEXT("ReturnValue"));
const FName UEdGraphSchema_K2::PN_ObjectToCast(TEXT("Object"));
const FName UEdGraphSchema_K2::PN_Condition(TEXT("Condition"));
const FName UEdGraphSchema_K2::PN_Start(TEXT("Start"));
const FName UEdGraphSchema_K2::PN_Stop(TEXT("Stop"));
const FName UEdGraphSchema_K2::PN_Index(TEXT("Index"));
const FName UEdGraphSchema_K2::PN_Item(TEXT("Item"));
// Same text as PN_Then. A cast's success pin therefore matches wherever "then" is checked, and
// GetPinDisplayName shows it with no label.
const FName UEdGraphSchema_K2::PN_CastSucceeded(TEXT("then"));
const FName UEdGraphSchema_K2::PN_CastFailed(TEXT("CastFailed"));
const FString UEdGraphSchema_K2::PN_CastedValuePrefix(TEXT("As"));
const FName UEdGraphSchema_K2::PN_Class(TEXT("Class"));
const FName UEdGraphSchema_K2::PN_SpawnTransform(TEXT("SpawnTransform"));
const FName UEdGraphSchema_K2::PN_CollisionHandlingOverride(TEXT("CollisionHandlingOverride"));
const FName UEdGraphSchema_K2::PN_Owner(TEXT("Owner"));
const FName UEdGraphSchema_K2::FN_UserConstructionScript(TEXT("UserConstructionScript"));
const FName UEdGraphSchema_K2::FN_ExecuteUbergraphBase(TEXT("ExecuteUbergraph"));
const FName UEdGraphSchema_K2::GN_EventGraph(TEXT("EventGraph"));
const FName UEdGraphSchema_K2::GN_AnimGraph(TEXT("AnimGraph"));
const FText UEdGraphSchema_K2::VR_DefaultCategory(FText::FromString(TEXT("Default")));

namespace
{
	// Walks the outer chain starting with the object itself and returns the nearest Blueprint.
	// Returns null for a null object or one with no Blueprint among its outers.
	UBlueprint* FindBlueprintOf(const UObject* Object)
	{
		for (const UObject* Current = Object; Current; Current = Current->GetOuter())
		{
			if (UBlueprint* Blueprint = Cast<UBlueprint>(const_cast<UObject*>(Current)))
			{
				return Blueprint;
			}
		}
		return nullptr;
	}

	// The class a Self pin stands for when types are compared: the skeleton class first, then the
	// generated class, then the parent class. Returns null outside a Blueprint.
	UClass* ContextClassOf(const UEdGraphNode* Node)
	{
		UBlueprint* Blueprint = FindBlueprintOf(Node);
		if (Blueprint == nullptr)
		{
			return nullptr;
		}
		return Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass ? Blueprint->GeneratedClass : Blueprint->ParentClass;
	}

	bool IsObjectLike(const FName& Category)
	{
		// Object and interface pins are compared by class in ArePinTypesCompatible, so either kind
		// may feed the other.
		return Category == UEdGraphSchema_K2::PC_Object || Category == UEdGraphSchema_K2::PC_Interface;
	}

	/** The plural of a type name for container texts: "Integer" -> "Integers", "Float (double-precision)" -> "Floats (double-precision)". */
	FString Pluralize(const FString& Text)
	{
		// Only the text before " (" is pluralized, so a qualifier such as "(double-precision)"
		// stays as written after the plural.
		const int32 Paren = Text.Find(TEXT(" ("));
		FString Head = Paren == INDEX_NONE ? Text : Text.Left(Paren);
		const FString Tail = Paren == INDEX_NONE ? FString() : Text.Mid(Paren);
		// Words ending in s or x take "es": "Class" becomes "Classes" and "Index" becomes
		// "Indexes". Every other word just gains an "s".
		if (Head.EndsWith(TEXT("s")) || Head.EndsWith(TEXT("x")))
		{
			Head += TEXT("es");
		}
		else
		{
			Head += TEXT("s");
		}
		return Head + Tail;
	}

	FString DisplayNameOf(const UField* Field)
	{
		// Null gives "None". Any DisplayName metadata is returned as it stands.
		if (Field == nullptr)
		{
			return TEXT("None");
		}
		if (const FString* DisplayName = Field->FindMetaData(TEXT("DisplayName")))
		{
			return *DisplayName;
		}
		FString Name = Field->GetName();
		// A class compiled from a Blueprint loses its "_C" suffix, so MyActor_C becomes MyActor
		// before spacing. Native classes and non-class fields keep their full name.
		if (Field->IsA(UClass::StaticClass()) && Name.EndsWith(TEXT("_C")) && ((const UClass*)Field)->HasAnyClassFlags(CLASS_CompiledFromBlueprint))
		{
			Name.LeftChopInline(2);
		}
		// Only classes are spaced out. Structs and enums come back with their raw names, e.g.
		// "Vector".
		return Field->IsA(UClass::StaticClass()) ? NameToDisplayString(Name, false) : Name;
	}

	bool IsNumberText(const FString& Value, bool bAllowFraction)
	{
		// Surrounding whitespace is ignored, and an empty or all-blank value is not a number. One
		// leading sign is allowed, so "+5" and "-12" pass.
		const FString Trimmed = Value.TrimStartAndEnd();
		if (Trimmed.IsEmpty())
		{
			return false;
		}
		int32 Index = 0;
		if (Trimmed[0] == TEXT('-') || Trimmed[0] == TEXT('+'))
		{
			++Index;
		}
		bool bDigits = false;
		bool bDot = false;
		bool bExponent = false;
		for (; Index < Trimmed.Len(); ++Index)
		{
			const TCHAR Ch = Trimmed[Index];
			if (FChar::IsDigit(Ch))
			{
				bDigits = true;
			}
			else if (Ch == TEXT('.') && bAllowFraction && !bDot && !bExponent)
			{
				// At most one dot, and only before any exponent, and only when fractions are
				// allowed: "1.5" passes, while "1.2.3" and "1e2.5" fail.
				bDot = true;
			}
			else if ((Ch == TEXT('e') || Ch == TEXT('E')) && bAllowFraction && bDigits && !bExponent)
			{
				// An exponent needs at least one digit before it and may carry its own sign, so
				// "1.5e-3" passes. A second e fails.
				bExponent = true;
				if (Index + 1 < Trimmed.Len() && (Trimmed[Index + 1] == TEXT('-') || Trimmed[Index + 1] == TEXT('+')))
				{
					++Index;
				}
			}
			else if ((Ch == TEXT('f') || Ch == TEXT('F')) && bAllowFraction && Index == Trimmed.Len() - 1 && bDigits)
			{
			}
			else
			{
				// Anything else fails, such as "1,5" or "0x10". The empty branch just above lets a
				// final f or F through after digits when fractions are allowed, as in "2.5f".
				return false;
			}
		}
		// A lone sign or a lone dot has no digits and fails.
		return bDigits;
	}

	/** "1, 2, 3" (the form vector pins use) or a struct literal. */
	/** Three numbers separated by commas, as a vector or rotator pin writes its value ("0, 0, 0"). */
	bool IsNumberTripleText(const FString& Value)
	{
		TArray<FString> Parts;
		// Empty parts are kept, so "1,,2" yields three parts and fails on the empty one, and
		// "1,2,3," yields four and fails the count.
		Value.ParseIntoArray(Parts, TEXT(","), false);
		return Parts.Num() == 3 && IsNumberText(Parts[0], true) && IsNumberText(Parts[1], true) && IsNumberText(Parts[2], true);
	}

	bool IsValidStructText(UScriptStruct* Struct, const FString& Value)
	{
		// Returns false for a null struct. Vector and Rotator also accept the bare three-number
		// form, and Transform also accepts its bar-separated form. Everything else must be
		// parenthesized struct text that imports completely.
		if (Struct == nullptr)
		{
			return false;
		}
		const FString Name = Struct->GetName();
		if ((Name == TEXT("Vector") || Name == TEXT("Rotator")) && IsNumberTripleText(Value))
		{
			return true;
		}
		// The core types' own form of a transform: translation, rotation and scale, "x,y,z|p,y,r|sx,sy,sz".
		FTransform Transform;
		if (Name == TEXT("Transform") && Transform.InitFromString(Value))
		{
			return true;
		}
		if (!Value.TrimStartAndEnd().StartsWith(TEXT("(")))
		{
			return false;
		}
		// At least one byte, aligned for any scalar, so a zero-size struct still gets a buffer.
		// The buffer is constructed before import, destroyed after, and freed with the same
		// alignment it was allocated with.
		const int32 Size = FMath::Max(Struct->GetStructureSize(), 1);
		const int32 Alignment = FMath::Max(Struct->GetMinAlignment(), (int32)alignof(std::max_align_t));
		void* Buffer = ::operator new((size_t)Size, std::align_val_t((size_t)Alignment));
		Struct->InitializeStruct(Buffer);
		FString Trimmed = Value.TrimStartAndEnd();
		const TCHAR* End = Struct->ImportText(*Trimmed, Buffer, nullptr, PPF_None, GetImportWarningDevice());
		bool bValid = End != nullptr;
		if (bValid)
		{
			// Only spaces are skipped after the parsed text. Any other leftover, as in "(X=1)
			// junk", makes the value invalid.
			while (*End == TEXT(' '))
			{
				++End;
			}
			bValid = *End == 0;
		}
		Struct->DestroyStruct(Buffer);
		::operator delete(Buffer, std::align_val_t((size_t)Alignment));
		return bValid;
	}
}

// ---------------------------------------------------------------------------------------------
// Types

FText UEdGraphSchema_K2::GetCategoryText(const FName Category, const bool bForMenu)
{
	(void)bForMenu;
	// Looks the category up in a fixed table, and bForMenu has no effect. PC_Float, PC_Double and
	// PC_Real all read "Float". An unknown category falls back to its own name as text.
	struct FEntry
	{
		const FName* Category;
		const TCHAR* Text;
	};
	static const FEntry Entries[] = {
		{&PC_Exec, TEXT("Exec")},
		{&PC_Boolean, TEXT("Boolean")},
		{&PC_Byte, TEXT("Byte")},
		{&PC_Class, TEXT("Class Reference")},
		{&PC_Int, TEXT("Integer")},
		{&PC_Int64, TEXT("Integer64")},
		{&PC_Float, TEXT("Float")},
		{&PC_Double, TEXT("Float")},
		{&PC_Real, TEXT("Float")},
		{&PC_Name, TEXT("Name")},
		{&PC_Delegate, TEXT("Delegate")},
		{&PC_MCDelegate, TEXT("Multicast Delegate")},
		{&PC_Object, TEXT("Object Reference")},
		{&PC_Interface, TEXT("Interface")},
		{&PC_String, TEXT("String")},
		{&PC_Text, TEXT("Text")},
		{&PC_Struct, TEXT("Structure")},
		{&PC_Wildcard, TEXT("Wildcard")},
		{&PC_Enum, TEXT("Enum")},
		{&PC_SoftObject, TEXT("Soft Object Reference")},
		{&PC_SoftClass, TEXT("Soft Class Reference")},
		{&PC_FieldPath, TEXT("Field Path")},
	};
	for (const FEntry& Entry : Entries)
	{
		if (*Entry.Category == Category)
		{
			return FText::FromString(Entry.Text);
		}
	}
	return FText::FromString(Category.ToString());
}

namespace
{
	FString TerminalTypeToText(const FName& Category, const FName& SubCategory, const UObject* SubCategoryObject)
	{
		// Real pins are named by precision: a Float subcategory gives single-precision, and any
		// other subcategory gives the double-precision text.
		if (Category == UEdGraphSchema_K2::PC_Real)
		{
			if (SubCategory == UEdGraphSchema_K2::PC_Float)
			{
				return TEXT("Float (single-precision)");
			}
			return TEXT("Float (double-precision)");
		}
		if (SubCategoryObject)
		{
			// A subcategory object that is not a field casts to null, and DisplayNameOf then gives
			// "None".
			const UField* Field = Cast<UField>(SubCategoryObject);
			const FString Name = DisplayNameOf(Field);
			// Struct, byte and enum types show only the type name, e.g. "Vector". Object, class
			// and similar kinds append the category, e.g. "Actor Object Reference".
			if (Category == UEdGraphSchema_K2::PC_Struct || Category == UEdGraphSchema_K2::PC_Byte || Category == UEdGraphSchema_K2::PC_Enum)
			{
				return Name;
			}
			return Name + TEXT(" ") + UEdGraphSchema_K2::GetCategoryText(Category).ToString();
		}
		// A Self subcategory without an object reads, for an object pin, "Self Object Reference".
		if (SubCategory == UEdGraphSchema_K2::PSC_Self)
		{
			return FString(TEXT("Self ")) + UEdGraphSchema_K2::GetCategoryText(Category).ToString();
		}
		return UEdGraphSchema_K2::GetCategoryText(Category).ToString();
	}
}

FText UEdGraphSchema_K2::TypeToText(const FEdGraphPinType& Type)
{
	const FString Terminal = TerminalTypeToText(Type.PinCategory, Type.PinSubCategory, Type.PinSubCategoryObject);
	// Containers wrap the element text in a plural. An integer array reads "Array of Integers",
	// and a map from names to single floats reads "Map of Names to Floats (single-precision)".
	switch (Type.ContainerType)
	{
	case EPinContainerType::Array:
		return FText::FromString(FString(TEXT("Array of ")) + Pluralize(Terminal));
	case EPinContainerType::Set:
		return FText::FromString(FString(TEXT("Set of ")) + Pluralize(Terminal));
	case EPinContainerType::Map:
	{
		// A map's key text comes from the pin's own category, and its value text from
		// PinValueType.
		const FString Value = TerminalTypeToText(Type.PinValueType.TerminalCategory, Type.PinValueType.TerminalSubCategory, Type.PinValueType.TerminalSubCategoryObject);
		return FText::FromString(FString::Printf(TEXT("Map of %s to %s"), *Pluralize(Terminal), *Pluralize(Value)));
	}
	default:
		return FText::FromString(Terminal);
	}
}

FText UEdGraphSchema_K2::TypeToText(const FProperty* Property)
{
	FEdGraphPinType Type;
	// Conversion goes through the schema's class default object. A null or unconvertible property
	// reads "Unknown".
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	if (Property && Schema->ConvertPropertyToPinType(Property, Type))
	{
		return TypeToText(Type);
	}
	return FText::FromString(TEXT("Unknown"));
}

namespace
{
	// Maps one non-container property onto the category, subcategory and subcategory object of
	// Out, leaving other fields untouched; unsupported types return false. Enum properties become
	// byte pins that carry the enum. The order of the object checks matters: class before soft
	// class before soft object before the object base, because each earlier kind derives from a
	// later one and would otherwise be caught as the broader kind.
	bool ConvertTerminal(const FProperty* Property, FEdGraphPinType& Out)
	{
		if (CastField<FBoolProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Boolean;
		}
		else if (const FByteProperty* ByteProperty = CastField<FByteProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Byte;
			Out.PinSubCategoryObject = ByteProperty->Enum;
		}
		else if (const FEnumProperty* EnumProperty = CastField<FEnumProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Byte;
			Out.PinSubCategoryObject = EnumProperty->GetEnum();
		}
		else if (CastField<FIntProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Int;
		}
		else if (CastField<FInt64Property>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Int64;
		}
		else if (CastField<FFloatProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Real;
			Out.PinSubCategory = UEdGraphSchema_K2::PC_Float;
		}
		else if (CastField<FDoubleProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Real;
			Out.PinSubCategory = UEdGraphSchema_K2::PC_Double;
		}
		else if (CastField<FStrProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_String;
		}
		else if (CastField<FNameProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Name;
		}
		else if (CastField<FTextProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Text;
		}
		else if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Struct;
			Out.PinSubCategoryObject = StructProperty->Struct;
		}
		else if (const FClassProperty* ClassProperty = CastField<FClassProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Class;
			Out.PinSubCategoryObject = ClassProperty->MetaClass;
		}
		else if (const FSoftClassProperty* SoftClassProperty = CastField<FSoftClassProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_SoftClass;
			Out.PinSubCategoryObject = SoftClassProperty->MetaClass;
		}
		else if (const FSoftObjectProperty* SoftObjectProperty = CastField<FSoftObjectProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_SoftObject;
			Out.PinSubCategoryObject = SoftObjectProperty->PropertyClass;
		}
		else if (const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Object;
			Out.PinSubCategoryObject = ObjectProperty->PropertyClass;
		}
		else if (const FInterfaceProperty* InterfaceProperty = CastField<FInterfaceProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Interface;
			Out.PinSubCategoryObject = InterfaceProperty->InterfaceClass;
		}
		else if (const FDelegateProperty* DelegateProperty = CastField<FDelegateProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_Delegate;
			// Delegate pins record the signature function's name and its outer. A delegate with no
			// signature function leaves None, which ArePinTypesCompatible treats as matching any
			// delegate.
			Out.PinSubCategoryMemberReference.MemberParent = DelegateProperty->SignatureFunction ? DelegateProperty->SignatureFunction->GetOuter() : nullptr;
			Out.PinSubCategoryMemberReference.MemberName = DelegateProperty->SignatureFunction ? DelegateProperty->SignatureFunction->GetFName() : NAME_None;
		}
		else if (const FMulticastDelegateProperty* MulticastProperty = CastField<FMulticastDelegateProperty>(Property))
		{
			Out.PinCategory = UEdGraphSchema_K2::PC_MCDelegate;
			Out.PinSubCategoryMemberReference.MemberParent = MulticastProperty->SignatureFunction ? MulticastProperty->SignatureFunction->GetOuter() : nullptr;
			Out.PinSubCategoryMemberReference.MemberName = MulticastProperty->SignatureFunction ? MulticastProperty->SignatureFunction->GetFName() : NAME_None;
		}
		else
		{
			return false;
		}
		return true;
	}
}

bool UEdGraphSchema_K2::ConvertPropertyToPinType(const FProperty* Property, FEdGraphPinType& TypeOut) const
{
	// The reset comes first, so a false return leaves a default pin type rather than partial data.
	TypeOut = FEdGraphPinType();
	if (Property == nullptr)
	{
		return false;
	}
	const FProperty* Terminal = Property;
	// Only one container level is unwrapped. An array of arrays reaches ConvertTerminal with an
	// array inner and fails.
	if (const FArrayProperty* ArrayProperty = CastField<FArrayProperty>(Property))
	{
		Terminal = ArrayProperty->Inner;
		TypeOut.ContainerType = EPinContainerType::Array;
	}
	else if (const FSetProperty* SetProperty = CastField<FSetProperty>(Property))
	{
		Terminal = SetProperty->ElementProp;
		TypeOut.ContainerType = EPinContainerType::Set;
	}
	else if (const FMapProperty* MapProperty = CastField<FMapProperty>(Property))
	{
		Terminal = MapProperty->KeyProp;
		TypeOut.ContainerType = EPinContainerType::Map;
		FEdGraphPinType ValueType;
		// A map's value type is converted first, and its failure rejects the whole map even when
		// the key would convert.
		if (!ConvertTerminal(MapProperty->ValueProp, ValueType))
		{
			return false;
		}
		TypeOut.PinValueType = FEdGraphTerminalType::FromPinType(ValueType);
	}
	if (!ConvertTerminal(Terminal, TypeOut))
	{
		return false;
	}
	// A parameter is a reference only with both out and reference flags and no const flag. A const
	// parameter is marked const and never a reference.
	TypeOut.bIsReference = Property->HasAllPropertyFlags(CPF_OutParm | CPF_ReferenceParm) && !Property->HasAnyPropertyFlags(CPF_ConstParm);
	TypeOut.bIsConst = Property->HasAnyPropertyFlags(CPF_ConstParm);
	return true;
}

FText UEdGraphSchema_K2::GetPinDisplayName(const UEdGraphPin* Pin) const
{
	if (Pin == nullptr)
	{
		return FText::GetEmpty();
	}
	// A friendly name always wins. Execute and then pins are deliberately unlabelled.
	if (!Pin->PinFriendlyName.IsEmpty())
	{
		return Pin->PinFriendlyName;
	}
	if (Pin->PinName == PN_Execute || Pin->PinName == PN_Then)
	{
		return FText::GetEmpty();
	}
	// Boolean pins pass true so NameToDisplayString drops the b prefix: "bEnabled" shows as
	// "Enabled".
	return FText::FromString(NameToDisplayString(Pin->PinName.ToString(), Pin->PinType.PinCategory == PC_Boolean));
}

FText UEdGraphSchema_K2::GetFriendlySignatureName(const UFunction* Function)
{
	if (Function == nullptr)
	{
		return FText::GetEmpty();
	}
	if (const FString* DisplayName = Function->FindMetaData(TEXT("DisplayName")))
	{
		return FText::FromString(*DisplayName);
	}
	return FText::FromString(NameToDisplayString(Function->GetName(), false));
}

bool UEdGraphSchema_K2::CanUserKismetCallFunction(const UFunction* Function)
{
	// The function must be callable or pure, not marked internal-only, and not a delegate
	// signature.
	return Function && Function->HasAnyFunctionFlags((EFunctionFlags)(FUNC_BlueprintCallable | FUNC_BlueprintPure)) && !Function->HasMetaData(TEXT("BlueprintInternalUseOnly"))
		&& !Function->HasAnyFunctionFlags(FUNC_Delegate);
}

bool UEdGraphSchema_K2::FunctionCanBePlacedAsEvent(const UFunction* InFunction)
{
	// Only Blueprint events that return nothing and have no out parameters can become event nodes.
	return InFunction && InFunction->HasAnyFunctionFlags(FUNC_BlueprintEvent) && InFunction->GetReturnProperty() == nullptr && !InFunction->HasAnyFunctionFlags(FUNC_HasOutParms);
}

// ---------------------------------------------------------------------------------------------
// Connections

bool UEdGraphSchema_K2::ArePinTypesCompatible(const FEdGraphPinType& Output, const FEdGraphPinType& Input, const UClass* CallingContext, bool bIgnoreArray) const
{
	// Output feeds Input, and the order matters for every class and struct check. When either side
	// is a wildcard, the types match if containers are ignored, containers agree, or both sides
	// are wildcards.
	if (Output.PinCategory == PC_Wildcard || Input.PinCategory == PC_Wildcard)
	{
		return bIgnoreArray || Output.ContainerType == Input.ContainerType || Output.PinCategory == Input.PinCategory;
	}
	if (!bIgnoreArray && Output.ContainerType != Input.ContainerType)
	{
		return false;
	}
	// Maps also compare their value types, with container kind ignored on that inner check.
	if (Output.IsMap() && !bIgnoreArray)
	{
		const FEdGraphPinType OutputValue = FEdGraphPinType::GetPinTypeForTerminalType(Output.PinValueType);
		const FEdGraphPinType InputValue = FEdGraphPinType::GetPinTypeForTerminalType(Input.PinValueType);
		if (!ArePinTypesCompatible(OutputValue, InputValue, CallingContext, true))
		{
			return false;
		}
	}
	const FName OutCategory = Output.PinCategory;
	const FName InCategory = Input.PinCategory;

	// A Self subcategory stands for CallingContext, which may be null.
	auto ResolveClass = [CallingContext](const FEdGraphPinType& Type) -> const UClass*
	{
		if (Type.PinSubCategory == PSC_Self)
		{
			return CallingContext;
		}
		return Cast<UClass>(Type.PinSubCategoryObject);
	};

	if (IsObjectLike(OutCategory) && IsObjectLike(InCategory))
	{
		const UClass* OutClass = ResolveClass(Output);
		const UClass* InClass = ResolveClass(Input);
		// An object input with no class accepts any object. An output with no class cannot feed an
		// input that names one.
		if (InClass == nullptr)
		{
			return true;
		}
		if (OutClass == nullptr)
		{
			return false;
		}
		// An interface input accepts a subclass or any class implementing it.
		if (InCategory == PC_Interface || InClass->HasAnyClassFlags(CLASS_Interface))
		{
			return OutClass->IsChildOf(InClass) || OutClass->ImplementsInterface(InClass);
		}
		return OutClass->IsChildOf(InClass);
	}
	if ((OutCategory == PC_Class && InCategory == PC_Class) || (OutCategory == PC_SoftClass && InCategory == PC_SoftClass) || (OutCategory == PC_SoftObject && InCategory == PC_SoftObject))
	{
		const UClass* OutClass = ResolveClass(Output);
		const UClass* InClass = ResolveClass(Input);
		// Class and soft pins: a null input class accepts all, otherwise the output class must be
		// a child. Actor feeds Object, but Object does not feed Actor.
		return InClass == nullptr || (OutClass && OutClass->IsChildOf(InClass));
	}
	// Every other pair needs the exact same category. Int to real fails here, and
	// CanCreateConnection then looks for an autocast. Real float and real double share PC_Real and
	// pass without their subcategories being compared.
	if (OutCategory != InCategory)
	{
		return false;
	}
	if (OutCategory == PC_Struct)
	{
		const UScriptStruct* OutStruct = Cast<UScriptStruct>(Output.PinSubCategoryObject);
		const UScriptStruct* InStruct = Cast<UScriptStruct>(Input.PinSubCategoryObject);
		// The output struct must be the input struct or a child of it, and both must be set.
		return OutStruct && InStruct && OutStruct->IsChildOf(InStruct);
	}
	if (OutCategory == PC_Byte || OutCategory == PC_Enum)
	{
		// A plain byte accepts any enum; an enum input wants the same enum.
		return Input.PinSubCategoryObject == nullptr || Input.PinSubCategoryObject == Output.PinSubCategoryObject;
	}
	if (OutCategory == PC_Delegate || OutCategory == PC_MCDelegate)
	{
		// Delegates match by signature name only, and a None name on either side matches anything.
		return Input.PinSubCategoryMemberReference.MemberName.IsNone() || Output.PinSubCategoryMemberReference.MemberName.IsNone()
			|| Input.PinSubCategoryMemberReference.MemberName == Output.PinSubCategoryMemberReference.MemberName;
	}
	// Same-category plain values such as bool, int, string, name and text always match.
	return true;
}

bool UEdGraphSchema_K2::ArePinsCompatible(const UEdGraphPin* PinA, const UEdGraphPin* PinB, const UClass* CallingContext, bool bIgnoreArray) const
{
	if (PinA == nullptr || PinB == nullptr)
	{
		return false;
	}
	// When PinA is not an output it is taken as the input, so two pins of the same direction are
	// still compared one way round.
	const UEdGraphPin* Output = PinA->Direction == EGPD_Output ? PinA : PinB;
	const UEdGraphPin* Input = PinA->Direction == EGPD_Output ? PinB : PinA;
	return ArePinTypesCompatible(Output->PinType, Input->PinType, CallingContext, bIgnoreArray);
}

bool UEdGraphSchema_K2::SearchForAutocastFunction(const FEdGraphPinType& OutputPinType, const FEdGraphPinType& InputPinType, FName& TargetFunction, UClass*& FunctionOwner) const
{
	// Containers, exec and wildcard pins never get a conversion.
	if (OutputPinType.IsContainer() || InputPinType.IsContainer() || OutputPinType.PinCategory == PC_Exec || InputPinType.PinCategory == PC_Exec
		|| OutputPinType.PinCategory == PC_Wildcard || InputPinType.PinCategory == PC_Wildcard)
	{
		return false;
	}
	UFunction* Best = nullptr;
	// Every UClass in memory is scanned, and the first fitting function found is kept. After that
	// the callback returns at once for each remaining class, so with several candidates the choice
	// follows the order classes are visited.
	ForEachObjectOfClass(UClass::StaticClass(), [&](UObject* Object)
	{
		if (Best != nullptr)
		{
			return;
		}
		const UClass* Class = (const UClass*)Object;
		for (UFunction* Function : Class->GetFunctions())
		{
			if (Function == nullptr || !Function->HasAllFunctionFlags((EFunctionFlags)(FUNC_Static | FUNC_BlueprintPure)))
			{
				continue;
			}
			// A candidate is static and pure, and either carries BlueprintAutocast metadata or has
			// a name beginning "Conv_".
			const bool bAutocast = Function->HasMetaData(TEXT("BlueprintAutocast")) || Function->GetName().StartsWith(TEXT("Conv_"));
			if (!bAutocast)
			{
				continue;
			}
			FProperty* ReturnProperty = Function->GetReturnProperty();
			FProperty* InputProperty = nullptr;
			int32 InputCount = 0;
			for (TFieldIterator<FProperty> It(Function); It; ++It)
			{
				if (It->HasAnyPropertyFlags(CPF_Parm) && !It->HasAnyPropertyFlags(CPF_ReturnParm | CPF_OutParm))
				{
					InputProperty = *It;
					++InputCount;
				}
			}
			// The function needs exactly one plain input and a return value. Out parameters are
			// not counted as inputs.
			if (ReturnProperty == nullptr || InputCount != 1)
			{
				continue;
			}
			FEdGraphPinType ParamType;
			FEdGraphPinType ReturnType;
			if (!ConvertPropertyToPinType(InputProperty, ParamType) || !ConvertPropertyToPinType(ReturnProperty, ReturnType))
			{
				continue;
			}
			// Reference and const flags are dropped so a const-reference parameter is compared by
			// value type alone.
			ParamType.bIsReference = false;
			ParamType.bIsConst = false;
			// Exact categories only: a real output must meet a real parameter, not an integer one.
			if (ParamType.PinCategory != OutputPinType.PinCategory || ReturnType.PinCategory != InputPinType.PinCategory)
			{
				continue;
			}
			// Both legs must hold: the output pin feeds the parameter, and the return feeds the
			// input pin. Joining an int output to a real input needs an int parameter returning a
			// real.
			if (ArePinTypesCompatible(OutputPinType, ParamType) && ArePinTypesCompatible(ReturnType, InputPinType))
			{
				Best = Function;
				return;
			}
		}
	});
	if (Best == nullptr)
	{
		return false;
	}
	// Only the name and owning class are reported. FindAutocastFunction resolves the name again on
	// that class.
	TargetFunction = Best->GetFName();
	FunctionOwner = Best->GetOuterUClass();
	return true;
}

UFunction* UEdGraphSchema_K2::FindAutocastFunction(const FEdGraphPinType& OutputType, const FEdGraphPinType& InputType) const
{
	FName FunctionName;
	UClass* Owner = nullptr;
	if (!SearchForAutocastFunction(OutputType, InputType, FunctionName, Owner) || Owner == nullptr)
	{
		return nullptr;
	}
	// Returns null when no conversion exists or no owner was found.
	return Owner->FindFunctionByName(FunctionName);
}

const FPinConnectionResponse UEdGraphSchema_K2::CanCreateConnection(const UEdGraphPin* PinA, const UEdGraphPin* PinB) const
{
	if (PinA == nullptr || PinB == nullptr)
	{
		// The checks run in a fixed order, and the first failing one decides the message: null
		// pins, same node, orphaned pins, unconnectable pins, then equal directions.
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Not a valid pin"));
	}
	const UEdGraphNode* OwningNodeA = PinA->GetOwningNodeUnchecked();
	const UEdGraphNode* OwningNodeB = PinB->GetOwningNodeUnchecked();
	if (OwningNodeA == OwningNodeB)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Both are on the same node"));
	}
	if (PinA->bOrphanedPin || PinB->bOrphanedPin)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Cannot make new connections to orphaned pin"));
	}
	if (PinA->bNotConnectable || PinB->bNotConnectable)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Pin is not connectable"));
	}
	if (PinA->Direction == PinB->Direction)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Directions are not compatible"));
	}
	const UEdGraphPin* OutputPin = PinA->Direction == EGPD_Output ? PinA : PinB;
	const UEdGraphPin* InputPin = PinA->Direction == EGPD_Output ? PinB : PinA;
	// Self pins are resolved against the Blueprint owning the input's node.
	const UClass* CallingContext = ContextClassOf(InputPin->GetOwningNodeUnchecked());

	const bool bOutputExec = OutputPin->PinType.PinCategory == PC_Exec;
	const bool bInputExec = InputPin->PinType.PinCategory == PC_Exec;
	// Execution meets a wildcard only at a reroute knot; other wildcards stand for data.
	auto IsKnotWildcard = [](const UEdGraphPin* Pin)
	{
		return Pin->PinType.PinCategory == PC_Wildcard && Cast<UK2Node_Knot>(Pin->GetOwningNodeUnchecked()) != nullptr;
	};
	// Exec and data meet only through a wildcard on a reroute knot; otherwise both sides must be
	// exec or both data.
	const bool bExecMatches = bOutputExec == bInputExec || IsKnotWildcard(OutputPin) || IsKnotWildcard(InputPin);
	const bool bCompatible = bExecMatches && ArePinTypesCompatible(OutputPin->PinType, InputPin->PinType, CallingContext);
	if (!bCompatible)
	{
		// A conversion is offered only between two data pins, never when either side is exec.
		if (!bOutputExec && !bInputExec && FindAutocastFunction(OutputPin->PinType, InputPin->PinType) != nullptr)
		{
			return FPinConnectionResponse(CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE,
				FString::Printf(TEXT("Convert %s to %s"), *TypeToText(OutputPin->PinType).ToString(), *TypeToText(InputPin->PinType).ToString()));
		}
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW,
			FString::Printf(TEXT("%s is not compatible with %s"), *TypeToText(OutputPin->PinType).ToString(), *TypeToText(InputPin->PinType).ToString()));
	}
	if (OutputPin->LinkedTo.Contains(const_cast<UEdGraphPin*>(InputPin)))
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_DISALLOW, TEXT("Pins are already connected"));
	}
	// An execution output leads to one place; a data input reads from one place.
	const bool bOutputSingle = bOutputExec && OutputPin->LinkedTo.Num() > 0;
	// An exec output already linked, or a data input already fed, must drop its old link. The
	// response names side A or B by argument order, not by direction.
	const bool bInputSingle = !bInputExec && InputPin->LinkedTo.Num() > 0;
	if (bOutputSingle && bInputSingle)
	{
		return FPinConnectionResponse(CONNECT_RESPONSE_BREAK_OTHERS_AB, TEXT("Replace existing connections"));
	}
	if (bOutputSingle)
	{
		return FPinConnectionResponse(OutputPin == PinA ? CONNECT_RESPONSE_BREAK_OTHERS_A : CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing output connections"));
	}
	if (bInputSingle)
	{
		return FPinConnectionResponse(InputPin == PinA ? CONNECT_RESPONSE_BREAK_OTHERS_A : CONNECT_RESPONSE_BREAK_OTHERS_B, TEXT("Replace existing input connections"));
	}
	return FPinConnectionResponse(CONNECT_RESPONSE_MAKE, FString());
}

bool UEdGraphSchema_K2::CreateAutomaticConversionNodeAndConnections(UEdGraphPin* PinA, UEdGraphPin* PinB) const
{
	// Both pins and their owning nodes must exist, since they are dereferenced before any check.
	UEdGraphPin* OutputPin = PinA->Direction == EGPD_Output ? PinA : PinB;
	UEdGraphPin* InputPin = PinA->Direction == EGPD_Output ? PinB : PinA;
	UFunction* Function = FindAutocastFunction(OutputPin->PinType, InputPin->PinType);
	UEdGraph* Graph = InputPin->GetOwningNode()->GetGraph();
	if (Function == nullptr || Graph == nullptr)
	{
		return false;
	}
	Graph->Modify();
	FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
	UK2Node_CallFunction* Conversion = Creator.CreateNode(false);
	Conversion->SetFromFunction(Function);
	const UEdGraphNode* OutputNode = OutputPin->GetOwningNode();
	const UEdGraphNode* InputNode = InputPin->GetOwningNode();
	// The conversion node sits midway: owners at x 0 and 400 put it at 200.
	Conversion->NodePosX = (OutputNode->NodePosX + InputNode->NodePosX) / 2;
	Conversion->NodePosY = (OutputNode->NodePosY + InputNode->NodePosY) / 2;
	// Finalize runs before the pin search because the node's pins exist only after it.
	Creator.Finalize();

	UEdGraphPin* ConversionInput = nullptr;
	for (UEdGraphPin* Pin : Conversion->Pins)
	{
		// The first visible input that is not a meta pin takes the value.
		if (Pin->Direction == EGPD_Input && !IsMetaPin(*Pin) && !Pin->bHidden)
		{
			ConversionInput = Pin;
			break;
		}
	}
	UEdGraphPin* ConversionOutput = Conversion->GetReturnValuePin();
	if (ConversionInput == nullptr || ConversionOutput == nullptr)
	{
		return false;
	}
	OutputPin->Modify();
	InputPin->Modify();
	// The input loses its old source because it reads from one place. The output keeps its other
	// links and gains one to the conversion node.
	BreakPinLinks(*InputPin, true);
	OutputPin->MakeLinkTo(ConversionInput);
	ConversionOutput->MakeLinkTo(InputPin);
	return true;
}

// ---------------------------------------------------------------------------------------------
// Defaults

FString UEdGraphSchema_K2::GetDefaultValueForType(const FEdGraphPinType& PinType)
{
	// Container pins get an empty default.
	if (PinType.IsContainer())
	{
		return FString();
	}
	const FName Category = PinType.PinCategory;
	if (Category == PC_Boolean)
	{
		return TEXT("false");
	}
	if (Category == PC_Int || Category == PC_Int64)
	{
		return TEXT("0");
	}
	if (Category == PC_Byte || Category == PC_Enum)
	{
		if (const UEnum* Enum = Cast<UEnum>(PinType.PinSubCategoryObject))
		{
			// An enum gives its first enumerator's name, and an enum with no entries gives an
			// empty string. A byte without an enum gives "0".
			return Enum->NumEnums() > 0 ? Enum->GetNameStringByIndex(0) : FString();
		}
		return TEXT("0");
	}
	if (Category == PC_Real || Category == PC_Float || Category == PC_Double)
	{
		return TEXT("0.0");
	}
	if (Category == PC_Name)
	{
		return TEXT("None");
	}
	if (Category == PC_Struct)
	{
		const UScriptStruct* Struct = Cast<UScriptStruct>(PinType.PinSubCategoryObject);
		const FString Name = Struct ? Struct->GetName() : FString();
		// Vector and Rotator use the spaced triple "0, 0, 0". SplitPin compares a parent's default
		// against this exact text.
		if (Name == TEXT("Vector") || Name == TEXT("Rotator"))
		{
			return TEXT("0, 0, 0");
		}
		if (Name == TEXT("Vector2D"))
		{
			return TEXT("(X=0.000000,Y=0.000000)");
		}
		if (Name == TEXT("LinearColor"))
		{
			return TEXT("(R=0.000000,G=0.000000,B=0.000000,A=0.000000)");
		}
		if (Name == TEXT("Transform"))
		{
			return TEXT("0,0,0|0,0,0|1,1,1");
		}
	}
	// Strings, text, objects, classes, other structs and unknown categories get an empty default.
	return FString();
}

void UEdGraphSchema_K2::SetPinAutogeneratedDefaultValue(UEdGraphPin* Pin, const FString& NewValue) const
{
	if (Pin)
	{
		// Both fields are set together, so DoesDefaultValueMatchAutogenerated is true right
		// afterwards.
		Pin->AutogeneratedDefaultValue = NewValue;
		Pin->DefaultValue = NewValue;
	}
}

void UEdGraphSchema_K2::SetPinAutogeneratedDefaultValueBasedOnType(UEdGraphPin* Pin) const
{
	if (Pin)
	{
		SetPinAutogeneratedDefaultValue(Pin, GetDefaultValueForType(Pin->PinType));
	}
}

bool UEdGraphSchema_K2::DoesDefaultValueMatchAutogenerated(const UEdGraphPin& InPin) const
{
	// Any object or text default counts as set by the user.
	if (InPin.DefaultObject != nullptr || !InPin.DefaultTextValue.IsEmpty())
	{
		return false;
	}
	// The comparison ignores case, so "TRUE" matches "true".
	if (InPin.DefaultValue.Equals(InPin.AutogeneratedDefaultValue, ESearchCase::IgnoreCase))
	{
		return true;
	}
	// Reals compare as numbers: "0" matches "0.0", and "1.5f" matches "1.5".
	if (InPin.PinType.PinCategory == PC_Real && IsNumberText(InPin.DefaultValue, true) && IsNumberText(InPin.AutogeneratedDefaultValue, true))
	{
		return FCString::Atod(*InPin.DefaultValue) == FCString::Atod(*InPin.AutogeneratedDefaultValue);
	}
	return false;
}

FString UEdGraphSchema_K2::IsPinDefaultValid(const UEdGraphPin* Pin, const FString& NewDefaultValue, UObject* NewDefaultObject, const FText& InNewDefaultText) const
{
	(void)InNewDefaultText;
	// Returns an empty string when the value is acceptable and an error message otherwise. The
	// text argument is not checked.
	if (Pin == nullptr)
	{
		return TEXT("Invalid pin");
	}
	const FEdGraphPinType& Type = Pin->PinType;
	const FName Category = Type.PinCategory;
	// A read-only default is refused before its type is looked at.
	if (Pin->bDefaultValueIsReadOnly)
	{
		return TEXT("The default value of this pin is read-only");
	}
	if (Type.IsContainer())
	{
		// Container pins accept only an empty value with no object.
		return NewDefaultValue.IsEmpty() && NewDefaultObject == nullptr ? FString() : FString(TEXT("Container pins cannot have a default value"));
	}
	if (Category == PC_Exec || Category == PC_Wildcard)
	{
		return NewDefaultValue.IsEmpty() ? FString() : FString::Printf(TEXT("%s pins cannot have a default value"), *GetCategoryText(Category).ToString());
	}
	if (Category == PC_Object || Category == PC_Interface || Category == PC_SoftObject)
	{
		// A null object is always accepted. Otherwise it must be an instance of the pin's class or
		// implement it; the string value is not checked.
		if (NewDefaultObject == nullptr)
		{
			return FString();
		}
		const UClass* PinClass = Cast<UClass>(Type.PinSubCategoryObject);
		if (PinClass && !NewDefaultObject->IsA(PinClass) && !NewDefaultObject->GetClass()->ImplementsInterface(PinClass))
		{
			return FString::Printf(TEXT("%s is not a %s"), *NewDefaultObject->GetName(), *PinClass->GetName());
		}
		return FString();
	}
	if (Category == PC_Class || Category == PC_SoftClass)
	{
		if (NewDefaultObject == nullptr)
		{
			return FString();
		}
		const UClass* Value = Cast<UClass>(NewDefaultObject);
		const UClass* MetaClass = Cast<UClass>(Type.PinSubCategoryObject);
		// A class pin needs a UClass value that is a child of the pin's meta class, when one is
		// set.
		if (Value == nullptr)
		{
			return FString::Printf(TEXT("%s is not a class"), *NewDefaultObject->GetName());
		}
		if (MetaClass && !Value->IsChildOf(MetaClass))
		{
			return FString::Printf(TEXT("%s is not a child of %s"), *Value->GetName(), *MetaClass->GetName());
		}
		return FString();
	}
	if (Category == PC_Boolean)
	{
		// A boolean pin accepts true or false in any case, or exactly "1" or "0"; "yes" and " 1"
		// fail.
		if (NewDefaultValue.Equals(TEXT("true"), ESearchCase::IgnoreCase) || NewDefaultValue.Equals(TEXT("false"), ESearchCase::IgnoreCase) || NewDefaultValue == TEXT("1") || NewDefaultValue == TEXT("0"))
		{
			return FString();
		}
		return TEXT("Expected a valid boolean value (true or false)");
	}
	if (Category == PC_Int || Category == PC_Int64)
	{
		return IsNumberText(NewDefaultValue, false) ? FString() : FString(TEXT("Expected a valid number for an integer property"));
	}
	if (Category == PC_Real || Category == PC_Float || Category == PC_Double)
	{
		return IsNumberText(NewDefaultValue, true) ? FString() : FString(TEXT("Expected a valid number for a float property"));
	}
	if (Category == PC_Byte || Category == PC_Enum)
	{
		if (const UEnum* Enum = Cast<UEnum>(Type.PinSubCategoryObject))
		{
			// An enum pin looks the value up by enumerator name, so only names pass, not numbers.
			return Enum->GetIndexByNameString(NewDefaultValue) != INDEX_NONE ? FString() : FString::Printf(TEXT("'%s' is not a valid enumerant of '%s'"), *NewDefaultValue, *Enum->GetName());
		}
		if (!IsNumberText(NewDefaultValue, false))
		{
			return TEXT("Expected a valid unsigned number for a byte property");
		}
		const int64 Value = FCString::Atoi64(*NewDefaultValue);
		// A byte without an enum must be a whole number from 0 to 255, so "256" and "-1" fail.
		return Value >= 0 && Value <= 255 ? FString() : FString(TEXT("Expected a valid unsigned number for a byte property"));
	}
	if (Category == PC_Struct)
	{
		UScriptStruct* Struct = Cast<UScriptStruct>(Type.PinSubCategoryObject);
		// An empty struct value is accepted, and anything else must pass IsValidStructText.
		if (NewDefaultValue.IsEmpty())
		{
			return FString();
		}
		return IsValidStructText(Struct, NewDefaultValue) ? FString() : FString::Printf(TEXT("Invalid format for a %s value: %s"), Struct ? *Struct->GetName() : TEXT("struct"), *NewDefaultValue);
	}
	// Categories not listed above, such as string, name and text, accept any value.
	return FString();
}

void UEdGraphSchema_K2::TrySetDefaultValue(UEdGraphPin& Pin, const FString& NewDefaultValue, bool bMarkAsModified) const
{
	// An invalid value is dropped silently and leaves the pin unchanged.
	if (!IsPinDefaultValid(&Pin, NewDefaultValue, nullptr, FText::GetEmpty()).IsEmpty())
	{
		return;
	}
	FString Value = NewDefaultValue;
	if (Pin.PinType.PinCategory == PC_Boolean)
	{
		// Boolean text is stored in one form: "1" and "TRUE" become "true", and "0" and "False"
		// become "false".
		Value = (Value.Equals(TEXT("true"), ESearchCase::IgnoreCase) || Value == TEXT("1")) ? TEXT("true") : TEXT("false");
	}
	Pin.DefaultValue = Value;
	Pin.GetOwningNode()->PinDefaultValueChanged(&Pin);
	if (bMarkAsModified)
	{
		MarkOwnerModified(Pin.GetOwningNode());
	}
}

void UEdGraphSchema_K2::TrySetDefaultObject(UEdGraphPin& Pin, UObject* NewDefaultObject, bool bMarkAsModified) const
{
	if (!IsPinDefaultValid(&Pin, FString(), NewDefaultObject, FText::GetEmpty()).IsEmpty())
	{
		return;
	}
	Pin.DefaultObject = NewDefaultObject;
	// The string value is cleared so the object is the pin's only default.
	Pin.DefaultValue.Reset();
	Pin.GetOwningNode()->PinDefaultValueChanged(&Pin);
	if (bMarkAsModified)
	{
		MarkOwnerModified(Pin.GetOwningNode());
	}
}

void UEdGraphSchema_K2::TrySetDefaultText(UEdGraphPin& InPin, const FText& InNewDefaultText, bool bMarkAsModified) const
{
	// Text is stored without validation.
	InPin.DefaultTextValue = InNewDefaultText;
	InPin.GetOwningNode()->PinDefaultValueChanged(&InPin);
	if (bMarkAsModified)
	{
		MarkOwnerModified(InPin.GetOwningNode());
	}
}

void UEdGraphSchema_K2::MarkOwnerModified(UEdGraphNode* Node) const
{
	// Marks the Blueprint dirty and its package modified. A node outside any Blueprint changes
	// nothing here.
	if (UBlueprint* Blueprint = FindBlueprintOf(Node))
	{
		Blueprint->Status = BS_Dirty;
		Blueprint->MarkPackageDirty();
	}
}

// ---------------------------------------------------------------------------------------------
// Graphs

EGraphType UEdGraphSchema_K2::GetGraphType(const UEdGraph* TestEdGraph) const
{
	const UBlueprint* Blueprint = FindBlueprintOf(TestEdGraph);
	// A null graph, or one outside a Blueprint, counts as an event graph.
	if (Blueprint == nullptr || TestEdGraph == nullptr)
	{
		return GT_Ubergraph;
	}
	// A nested graph takes the type of the top-level graph it lives in.
	const UEdGraph* TopGraph = TestEdGraph;
	while (const UEdGraph* Outer = Cast<UEdGraph>(TopGraph->GetOuter()))
	{
		TopGraph = Outer;
	}
	// Macro lists are checked before event lists. Any top graph in neither list, such as a
	// function graph, is a function.
	if (Blueprint->MacroGraphs.Contains(const_cast<UEdGraph*>(TopGraph)))
	{
		return GT_Macro;
	}
	if (Blueprint->UbergraphPages.Contains(const_cast<UEdGraph*>(TopGraph)) || Blueprint->EventGraphs.Contains(const_cast<UEdGraph*>(TopGraph)))
	{
		return GT_Ubergraph;
	}
	return GT_Function;
}

bool UEdGraphSchema_K2::IsConstructionScript(const UEdGraph* TestEdGraph) const
{
	// Decided by graph name alone.
	return TestEdGraph && TestEdGraph->GetFName() == FN_UserConstructionScript;
}

bool UEdGraphSchema_K2::DoesGraphSupportImpureFunctions(const UEdGraph* InGraph) const
{
	(void)InGraph;
	// Every graph is treated as allowing impure calls.
	return true;
}

void UEdGraphSchema_K2::CreateDefaultNodesForGraph(UEdGraph& Graph) const
{
	const EGraphType Type = GetGraphType(&Graph);
	// Function graphs get entry and result nodes, and macro graphs get two tunnels. Event graphs
	// get nothing.
	if (Type == GT_Function)
	{
		CreateFunctionGraphTerminators(Graph, (UClass*)nullptr);
	}
	else if (Type == GT_Macro)
	{
		CreateMacroGraphTerminators(Graph, nullptr);
	}
}

void UEdGraphSchema_K2::CreateFunctionGraphTerminators(UEdGraph& Graph, UClass* Class) const
{
	UFunction* Signature = nullptr;
	if (Class)
	{
		// The signature is looked up by the graph's name on Class first, then on the Blueprint's
		// parent class. A graph named after a parent function therefore takes that function's
		// parameters.
		Signature = Class->FindFunctionByName(Graph.GetFName());
	}
	if (Signature == nullptr)
	{
		if (UBlueprint* Blueprint = FindBlueprintOf(&Graph))
		{
			if (Blueprint->ParentClass)
			{
				Signature = Blueprint->ParentClass->FindFunctionByName(Graph.GetFName());
			}
		}
	}
	CreateFunctionGraphTerminators(Graph, Signature);
}

void UEdGraphSchema_K2::CreateFunctionGraphTerminators(UEdGraph& Graph, const UFunction* FunctionSignature) const
{
	FGraphNodeCreator<UK2Node_FunctionEntry> EntryCreator(Graph);
	UK2Node_FunctionEntry* Entry = EntryCreator.CreateNode();
	if (FunctionSignature)
	{
		// With a signature, the entry refers to that external function. Without one, it refers to
		// a self member named after the graph and gets callable, event and public flags.
		Entry->FunctionReference.SetExternalMember(FunctionSignature->GetFName(), FunctionSignature->GetOuterUClass());
	}
	else
	{
		Entry->FunctionReference.SetSelfMember(Graph.GetFName());
		Entry->SetExtraFlags((int32)(FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public));
	}
	// Finalize comes before pins are added, and parameters that do not convert are skipped.
	EntryCreator.Finalize();

	bool bNeedsResult = false;
	if (FunctionSignature)
	{
		const UEdGraphSchema_K2* Schema = this;
		for (TFieldIterator<FProperty> It(FunctionSignature); It; ++It)
		{
			FProperty* Param = *It;
			if (!Param->HasAnyPropertyFlags(CPF_Parm))
			{
				continue;
			}
			FEdGraphPinType Type;
			if (!Schema->ConvertPropertyToPinType(Param, Type))
			{
				continue;
			}
			// Return values and by-value outs go to the result node. An out parameter also marked
			// by reference, such as an int& argument, is an input and appears on the entry.
			const bool bIsOutput = Param->HasAnyPropertyFlags(CPF_ReturnParm) || (Param->HasAnyPropertyFlags(CPF_OutParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm));
			if (bIsOutput)
			{
				bNeedsResult = true;
			}
			else
			{
				Entry->CreateUserDefinedPin(Param->GetFName(), Type, EGPD_Output, false);
			}
		}
	}
	// A result node, placed at x 400, exists only when the signature has outputs.
	if (bNeedsResult)
	{
		FGraphNodeCreator<UK2Node_FunctionResult> ResultCreator(Graph);
		UK2Node_FunctionResult* Result = ResultCreator.CreateNode();
		Result->FunctionReference = Entry->FunctionReference;
		Result->NodePosX = 400;
		ResultCreator.Finalize();
		for (TFieldIterator<FProperty> It(FunctionSignature); It; ++It)
		{
			FProperty* Param = *It;
			const bool bIsOutput = Param->HasAnyPropertyFlags(CPF_ReturnParm) || (Param->HasAnyPropertyFlags(CPF_OutParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm));
			FEdGraphPinType Type;
			if (bIsOutput && ConvertPropertyToPinType(Param, Type))
			{
				// Result pins never take their values by reference.
				Type.bIsReference = false;
				Result->CreateUserDefinedPin(Param->GetFName(), Type, EGPD_Input, false);
			}
		}
	}
}

void UEdGraphSchema_K2::CreateMacroGraphTerminators(UEdGraph& Graph, UClass* Class) const
{
	(void)Class;
	FGraphNodeCreator<UK2Node_Tunnel> EntryCreator(Graph);
	UK2Node_Tunnel* Entry = EntryCreator.CreateNode();
	// The entry tunnel at x -200 carries the macro's inputs as outputs, and the exit at 240
	// receives outputs. Both can be edited, and the class argument is ignored.
	Entry->bCanHaveOutputs = true;
	Entry->bIsEditable = true;
	Entry->NodePosX = -200;
	EntryCreator.Finalize();

	FGraphNodeCreator<UK2Node_Tunnel> ExitCreator(Graph);
	UK2Node_Tunnel* Exit = ExitCreator.CreateNode();
	Exit->bCanHaveInputs = true;
	Exit->bIsEditable = true;
	Exit->NodePosX = 240;
	ExitCreator.Finalize();
}

void UEdGraphSchema_K2::MarkFunctionEntryAsEditable(const UEdGraph* CurrentGraph, bool bNewEditable) const
{
	if (CurrentGraph == nullptr)
	{
		return;
	}
	for (UEdGraphNode* Node : CurrentGraph->Nodes)
	{
		if (UK2Node_EditablePinBase* Editable = Cast<UK2Node_EditablePinBase>(Node))
		{
			// Entry and result nodes are included with their subclasses. Tunnels count only when
			// they are exactly UK2Node_Tunnel, so nodes derived from it keep their editability.
			if (Editable->IsA(UK2Node_FunctionEntry::StaticClass()) || Editable->IsA(UK2Node_FunctionResult::StaticClass()) || Editable->GetClass() == UK2Node_Tunnel::StaticClass())
			{
				Editable->bIsEditable = bNewEditable;
			}
		}
	}
}

void UEdGraphSchema_K2::AddExtraFunctionFlags(const UEdGraph* CurrentGraph, int32 ExtraFlags) const
{
	if (CurrentGraph == nullptr)
	{
		return;
	}
	for (UEdGraphNode* Node : CurrentGraph->Nodes)
	{
		if (UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
		{
			// The flags are added to every entry node in the graph.
			Entry->AddExtraFlags(ExtraFlags);
		}
	}
}

void UEdGraphSchema_K2::ReconstructNode(UEdGraphNode& TargetNode, bool bIsBatchRequest) const
{
	// Links that no longer fit are kept: the compiler reports them, the user decides.
	(void)TargetNode;
	(void)bIsBatchRequest;
}

namespace K2SchemaSplitPrivate
{
	/**
	 * The members a split pin of Struct shows, in order: the parameters of the struct's native make
	 * function (inputs) or break function (outputs) where the math library has one (Rotator splits
	 * into Roll, Pitch, Yaw), else its Blueprint-visible properties.
	 */
	TArray<const FProperty*> GetSplitMembers(const UScriptStruct* Struct, EEdGraphPinDirection Direction)
	{
		TArray<const FProperty*> Members;
		const bool bInput = Direction == EGPD_Input;
		// The math library is looked up by path on each call. Without it, or without a make or
		// break function carrying the native tag, the struct's properties are used.
		const UClass* MathLibrary = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.KismetMathLibrary"));
		// The function name is the prefix joined with the struct name, so splitting a Vector input
		// looks for MakeVector.
		const UFunction* Native = MathLibrary ? MathLibrary->FindFunctionByName(FName(*((bInput ? TEXT("Make") : TEXT("Break")) + Struct->GetName()))) : nullptr;
		if (Native && Native->HasMetaData(bInput ? TEXT("NativeMakeFunc") : TEXT("NativeBreakFunc")))
		{
			for (TFieldIterator<FProperty> It(Native); It; ++It)
			{
				const bool bOutput = It->HasAnyPropertyFlags(CPF_OutParm | CPF_ReturnParm);
				// Inputs take the make function's input parameters. Outputs take the break
				// function's out and return parameters.
				if (It->HasAnyPropertyFlags(CPF_Parm) && bOutput != bInput)
				{
					Members.Add(*It);
				}
			}
			return Members;
		}
		for (TFieldIterator<FProperty> It(Struct); It; ++It)
		{
			// Only Blueprint-visible properties are shown, in declaration order.
			if (It->HasAnyPropertyFlags(CPF_BlueprintVisible))
			{
				Members.Add(*It);
			}
		}
		return Members;
	}

	/** A value of a struct in memory of its own, holding the struct's declared defaults (or zeros when bZeroed). */
	class FStructValue
	{
	public:
		// The memory is zeroed before construction, so any byte the struct's initializer leaves
		// alone starts at zero. The size is at least one byte, and the alignment is at least that
		// of any scalar.
		FStructValue(const UScriptStruct* InStruct, bool bZeroed)
			: Struct(InStruct)
			, Alignment(FMath::Max(InStruct->GetMinAlignment(), (int32)alignof(std::max_align_t)))
		{
			const int32 Size = FMath::Max(Struct->GetStructureSize(), 1);
			Memory = ::operator new((size_t)Size, std::align_val_t((size_t)Alignment));
			std::memset(Memory, 0, (size_t)Size);
			Struct->InitializeStruct(Memory);
			if (bZeroed)
			{
				// Zeros, not the declared defaults: what each member is compared with to tell a default of its own.
				for (TFieldIterator<FProperty> It(Struct); It; ++It)
				{
					It->ClearValue_InContainer(Memory);
				}
			}
		}
		~FStructValue()
		{
			Struct->DestroyStruct(Memory);
			::operator delete(Memory, std::align_val_t((size_t)Alignment));
		}
		// Each value owns its memory and frees it in the destructor, so a copy would free it
		// twice.
		FStructValue(const FStructValue&) = delete;
		FStructValue& operator=(const FStructValue&) = delete;

		void* Get() const { return Memory; }

		/** Reads a pin's default into the value: struct text, or the "1,2,3" form vector and rotator pins write. */
		bool ImportPinDefault(const FString& PinDefault) const
		{
			// Parenthesized text goes straight to ImportText. The comma form pairs parts with
			// properties in declaration order, so "1, 2, 3" on a Vector becomes "(X=1,Y=2,Z=3)".
			FString Text = PinDefault.TrimStartAndEnd();
			if (!Text.StartsWith(TEXT("(")))
			{
				TArray<FString> Parts;
				Text.ParseIntoArray(Parts, TEXT(","), false);
				TArray<FString> Fields;
				int32 Index = 0;
				for (TFieldIterator<FProperty> It(Struct); It && Index < Parts.Num(); ++It, ++Index)
				{
					Fields.Add(It->GetName() + TEXT("=") + Parts[Index].TrimStartAndEnd());
				}
				// The comma form is accepted only for Vector or Rotator with exactly three parts.
				if (Parts.Num() != 3 || Fields.Num() != 3 || !(Struct->GetName() == TEXT("Vector") || Struct->GetName() == TEXT("Rotator")))
				{
					return false;
				}
				Text = TEXT("(") + FString::Join(Fields, TEXT(",")) + TEXT(")");
			}
			// Success means ImportText parsed something. Any trailing text is not checked here.
			return Struct->ImportText(*Text, Memory, nullptr, PPF_None, GetImportWarningDevice()) != nullptr;
		}

	private:
		const UScriptStruct* Struct;
		int32 Alignment;
		void* Memory = nullptr;
	};

	/** Struct text of a vector or rotator, "(X=1.000000,Y=1.000000,Z=1.000000)", as its pin writes it: "1.000000,1.000000,1.000000". */
	FString ToPinDefaultText(const FEdGraphPinType& Type, const FString& Text)
	{
		const UScriptStruct* Struct = Type.PinCategory == UEdGraphSchema_K2::PC_Struct ? Cast<UScriptStruct>(Type.PinSubCategoryObject) : nullptr;
		const bool bTriple = Struct && (Struct->GetName() == TEXT("Vector") || Struct->GetName() == TEXT("Rotator"));
		// Anything other than parenthesized vector or rotator text is returned unchanged.
		if (!bTriple || !Text.StartsWith(TEXT("(")) || !Text.EndsWith(TEXT(")")))
		{
			return Text;
		}
		TArray<FString> Fields;
		// The parentheses are stripped and empty parts dropped, so "(X=1,Y=2,Z=3)" splits into
		// three fields.
		Text.Mid(1, Text.Len() - 2).ParseIntoArray(Fields, TEXT(","), true);
		TArray<FString> Values;
		for (const FString& Field : Fields)
		{
			FString Key;
			FString Value;
			if (!Field.Split(TEXT("="), &Key, &Value))
			{
				// A field without "=" makes the text come back as it was.
				return Text;
			}
			Values.Add(Value.TrimStartAndEnd());
		}
		return FString::Join(Values, TEXT(","));
	}

	/**
	 * The default a split member starts with, as the engine gives it: the value the parent pin holds,
	 * else the default the native make function declares for the member, else the struct's declared
	 * default; empty where all of these are the type's zero.
	 */
	FString GetSplitMemberDefault(const UScriptStruct* Struct, const FProperty* Member, const FEdGraphPinType& MemberType, const FStructValue& Value, const FStructValue& Zero, bool bParentGaveValue)
	{
		// The member is matched to the struct by name. A make parameter counts only where it
		// shares a name with a struct property; an unmatched one goes straight to its declared
		// parameter default.
		const FProperty* StructMember = Struct->FindPropertyByName(Member->GetFName());
		// A parent value makes every matched member use the stored value. Otherwise a member uses
		// it only where the declared default differs from the zeroed copy.
		const bool bOwnValue = StructMember && (bParentGaveValue || !StructMember->Identical_InContainer(Value.Get(), Zero.Get()));
		if (bOwnValue)
		{
			FString Text;
			StructMember->ExportTextItem_InContainer(Text, Value.Get(), nullptr, nullptr, PPF_None);
			return ToPinDefaultText(MemberType, Text);
		}
		// Only members that came from the make function have a UFunction owner, so struct
		// properties skip the metadata lookup.
		const UFunction* MakeFunction = Cast<UFunction>(Member->GetOwnerStruct());
		// The declared default is read from metadata named "CPP_Default_" plus the parameter name,
		// e.g. CPP_Default_X.
		if (const FString* Declared = MakeFunction ? MakeFunction->FindMetaData(*(FString(TEXT("CPP_Default_")) + Member->GetName())) : nullptr)
		{
			return ToPinDefaultText(MemberType, *Declared);
		}
		// An empty result tells callers to fall back to the type's default.
		return FString();
	}
}

FString UEdGraphSchema_K2::GetStructMemberDefaultValue(const UScriptStruct* Struct, const FProperty* Member, const FEdGraphPinType& MemberType) const
{
	// No parent value exists here, so this gives the declared struct default if it is nonzero,
	// else the make default, else the type default. Both struct values are built and freed on
	// every call.
	const K2SchemaSplitPrivate::FStructValue Value(Struct, false);
	const K2SchemaSplitPrivate::FStructValue Zero(Struct, true);
	const FString Default = K2SchemaSplitPrivate::GetSplitMemberDefault(Struct, Member, MemberType, Value, Zero, false);
	return Default.IsEmpty() ? GetDefaultValueForType(MemberType) : Default;
}

void UEdGraphSchema_K2::SplitPin(UEdGraphPin* Pin, bool bNotify) const
{
	UScriptStruct* Struct = Pin && Pin->PinType.PinCategory == PC_Struct && !Pin->PinType.IsContainer() ? Cast<UScriptStruct>(Pin->PinType.PinSubCategoryObject) : nullptr;
	// Only single, non-container struct pins that are not yet split are expanded. Any other pin is
	// left alone.
	if (Struct == nullptr || Pin->SubPins.Num() > 0)
	{
		return;
	}
	UEdGraphNode* Node = Pin->GetOwningNode();
	// Member pins go right after the parent, in member order, so the later increments keep that
	// order.
	int32 InsertAt = Node->Pins.Find(Pin) + 1;
	const FString ParentLabel = GetPinDisplayName(Pin).ToString();
	const K2SchemaSplitPrivate::FStructValue Value(Struct, false);
	const K2SchemaSplitPrivate::FStructValue Zero(Struct, true);
	// A parent at its type's zero ("0, 0, 0") gives nothing its members would not start with anyway.
	const bool bParentGaveValue = Pin->Direction == EGPD_Input && !Pin->DefaultValue.IsEmpty() && Pin->DefaultValue != GetDefaultValueForType(Pin->PinType)
		&& Value.ImportPinDefault(Pin->DefaultValue);
	// ImportPinDefault fills Value only when the parent qualifies, and member defaults then read
	// the parent's own numbers.
	for (const FProperty* Property : K2SchemaSplitPrivate::GetSplitMembers(Struct, Pin->Direction))
	{
		FEdGraphPinType MemberType;
		if (!ConvertPropertyToPinType(Property, MemberType))
		{
			continue;
		}
		MemberType.bIsReference = false;
		MemberType.bIsConst = false;
		// Member pins are named parent_member and labelled with the parent's label: pin Location
		// of a Vector gives "Location_X", labelled "Location X".
		UEdGraphPin* Member = Node->CreatePin(Pin->Direction, MemberType, FName(*(Pin->PinName.ToString() + TEXT("_") + Property->GetName())), InsertAt++);
		Member->PinFriendlyName = FText::FromString(ParentLabel + TEXT(" ") + NameToDisplayString(Property->GetName(), MemberType.PinCategory == PC_Boolean));
		Member->bAdvancedView = Pin->bAdvancedView;
		Member->ParentPin = Pin;
		// Only input members get defaults, and output members start without one.
		if (Member->Direction == EGPD_Input)
		{
			const FString Default = K2SchemaSplitPrivate::GetSplitMemberDefault(Struct, Property, MemberType, Value, Zero, bParentGaveValue);
			SetPinAutogeneratedDefaultValue(Member, Default.IsEmpty() ? GetDefaultValueForType(MemberType) : Default);
		}
		Pin->SubPins.Add(Member);
	}
	// The parent is hidden, not removed. Its SubPins list and each member's ParentPin keep the two
	// linked.
	Pin->bHidden = true;
	if (bNotify)
	{
		Node->NodeConnectionListChanged();
	}
}
