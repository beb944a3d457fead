// The members a pasted node names that this editor does not have (an enum, macro, class or struct
// of a plugin or asset the project lacks): the engine's import leaves such a reference empty in
// silence, so the paste names each by its own name and path.

#include "Reading/SorvanixT3D.h"

#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "K2Node_MacroInstance.h"
#include "Reading/SorvanixT3DText.h"
#include "UObject/Class.h"
#include "UObject/ResolvableObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	/** A reference as the text writes it ("/Script/CoreUObject.Enum'/Script/Plugin.EKind'", ScriptStruct'"/Script/X.Y"', a bare path): its class text and object path. */
	struct FReferenceText
	{
		FString ClassText;
		FString Path;
	};

	FReferenceText ParseReference(const FString& Text)
	{
		FReferenceText Out;
		FString Value = Text.TrimStartAndEnd();
		Value.TrimQuotesInline();
		int32 First = INDEX_NONE;
		int32 Last = INDEX_NONE;
		if (Value.FindChar(TEXT('\''), First) && Value.FindLastChar(TEXT('\''), Last) && Last > First)
		{
			Out.ClassText = Value.Left(First);
			Value = Value.Mid(First + 1, Last - First - 1);
			Value.TrimQuotesInline();
		}
		Out.Path = Value.Equals(TEXT("None"), ESearchCase::IgnoreCase) ? FString() : Value;
		return Out;
	}

	/** Whether Path names an object this editor has (loading an asset that is not loaded yet). */
	bool Resolves(const FString& Path)
	{
		return StaticFindObject(nullptr, nullptr, *Path) != nullptr
			|| StaticLoadObject(UObject::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet) != nullptr;
	}

	/** "enum", "struct", "class" from the class a reference names; the class's own name for anything else. */
	FString KindOf(const FString& ClassName)
	{
		if (ClassName.EndsWith(TEXT("Enum")))
		{
			return TEXT("enum");
		}
		if (ClassName.EndsWith(TEXT("Struct")))
		{
			return TEXT("struct");
		}
		return ClassName.EndsWith(TEXT("Class")) ? FString(TEXT("class")) : ClassName;
	}

	FString KindOfText(const FString& ClassText)
	{
		FString Name = ClassText;
		int32 Dot = INDEX_NONE;
		if (Name.FindLastChar(TEXT('.'), Dot))
		{
			Name.RightChopInline(Dot + 1);
		}
		return Name.IsEmpty() ? FString(TEXT("object")) : KindOf(Name);
	}

	/** The member's own name: the last part of its path ("EKind" of "/Script/Plugin.EKind", "Retry" of "/Game/L.L:Retry"). */
	FString OwnName(const FString& Path)
	{
		int32 Cut = INDEX_NONE;
		for (int32 Index = Path.Len() - 1; Index >= 0 && Cut == INDEX_NONE; --Index)
		{
			Cut = Path[Index] == TEXT('.') || Path[Index] == TEXT(':') || Path[Index] == TEXT('/') ? Index : INDEX_NONE;
		}
		return Path.Mid(Cut + 1);
	}

	/** What one node names that is missing: by path, its kind, the properties and pins that name it, and whether the node keeps it. */
	struct FMissingMember
	{
		FString Path;
		FString Kind;
		TArray<FString> Properties;
		TArray<FString> Pins;
		/** The pins whose default object it is. */
		TArray<FString> PinDefaults;
		/** The node's properties, or its pins' default objects, keep the reference (it is written back and the compile names it). */
		bool bKept = false;
		bool bKeptByPinDefaults = false;

		/**
		 * "its Enum keeps the reference, which the compile names until it exists; the types of its pins A, B
		 * arrived without it": what the node keeps, then what it lost.
		 */
		FString DescribePlaces() const
		{
			TArray<FString> Lost;
			TArray<FString> Kept;
			for (const FString& Property : Properties)
			{
				(bKept ? Kept : Lost).Add(TEXT("its ") + Property);
			}
			AddPinPlace(Lost, Pins, TEXT("type"), TEXT("types"));
			AddPinPlace(bKeptByPinDefaults ? Kept : Lost, PinDefaults, TEXT("default object"), TEXT("default objects"));
			TArray<FString> Parts;
			if (Kept.Num() > 0)
			{
				Parts.Add(FString::Join(Kept, TEXT(" and ")) + TEXT(" keeps the reference, which the compile names until it exists"));
			}
			if (Lost.Num() > 0)
			{
				Parts.Add(FString::Join(Lost, TEXT(" and ")) + TEXT(" arrived without it"));
			}
			return FString::Join(Parts, TEXT("; "));
		}

	private:
		static void AddPinPlace(TArray<FString>& Places, const TArray<FString>& PinNames, const TCHAR* One, const TCHAR* Many)
		{
			if (PinNames.Num() > 0)
			{
				Places.Add(FString::Printf(TEXT("the %s of its %s %s"), PinNames.Num() > 1 ? Many : One, PinNames.Num() > 1 ? TEXT("pins") : TEXT("pin"), *FString::Join(PinNames, TEXT(", "))));
			}
		}
	};

	/** Where a node names a missing object. */
	enum class EPlace : uint8
	{
		Property,
		PinType,
		PinDefault,
	};

	class FNodeReferences
	{
	public:
		/** Notes that the node's property or pin Name names the missing Path there. */
		void Note(const FString& Path, const FString& Kind, const FString& Name, EPlace Place)
		{
			FMissingMember* Member = Members.FindByPredicate([&Path](const FMissingMember& Each) { return Each.Path.Equals(Path, ESearchCase::CaseSensitive); });
			if (Member == nullptr)
			{
				Member = &Members.Add_GetRef({Path, Kind, {}, {}, {}});
			}
			(Place == EPlace::Property ? Member->Properties : Place == EPlace::PinType ? Member->Pins : Member->PinDefaults).AddUnique(Name);
		}

		/** Marks the members whose path one of the node's properties or pins' default objects keeps. */
		void NoteKept(const UEdGraphNode* Node)
		{
			ForEachUnresolvedReference(Node->GetClass(), Node, [this](const FProperty&, const FSoftObjectPath& Path) { Mark(Path, &FMissingMember::bKept); });
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin && Pin->DefaultObject.GetUnresolvedPath().IsValid())
				{
					Mark(Pin->DefaultObject.GetUnresolvedPath(), &FMissingMember::bKeptByPinDefaults);
				}
			}
		}

		void Report(const FString& NodeName, TArray<FString>& OutWarnings) const
		{
			for (const FMissingMember& Member : Members)
			{
				OutWarnings.Add(FString::Printf(TEXT("WARNING: %s names the %s '%s' (%s), which this editor does not have: %s."),
					*NodeName, *Member.Kind, *OwnName(Member.Path), *Member.Path, *Member.DescribePlaces()));
			}
		}

	private:
		void Mark(const FSoftObjectPath& Path, bool FMissingMember::*Kept)
		{
			const FString Text = Path.ToString();
			for (FMissingMember& Member : Members)
			{
				Member.*Kept |= Member.Path.Equals(Text, ESearchCase::CaseSensitive);
			}
		}

		TArray<FMissingMember> Members;
	};

	/** An object property the text sets to an object this editor does not have; Place names it ("TargetType", "FunctionReference's MemberParent"). */
	void NoteObjectValue(const FObjectPropertyBase& Property, const FString& Value, const FString& Place, FNodeReferences& Out)
	{
		const FReferenceText Reference = ParseReference(Value);
		if (!Reference.Path.IsEmpty() && !Resolves(Reference.Path))
		{
			const FString Kind = Reference.ClassText.IsEmpty() ? KindOf(Property.PropertyClass ? Property.PropertyClass->GetName() : FString()) : KindOfText(Reference.ClassText);
			Out.Note(Reference.Path, Kind, Place, EPlace::Property);
		}
	}

	/** The object fields of a structure value "(Field=Value,...)" (a member reference's MemberParent), one level down. */
	void NoteStructFields(const FStructProperty& Property, const FString& Value, FNodeReferences& Out)
	{
		for (TFieldIterator<FObjectPropertyBase> It(Property.Struct); It; ++It)
		{
			const int32 At = SorvanixT3DText::FindOutsideQuotes(Value, It->GetName() + TEXT("="));
			if (At != INDEX_NONE && (At == 0 || Value[At - 1] == TEXT('(') || Value[At - 1] == TEXT(',')))
			{
				int32 End = 0;
				NoteObjectValue(**It, SorvanixT3DText::ReadValueAt(Value, At + It->GetName().Len() + 1, End), Property.GetName() + TEXT("'s ") + It->GetName(), Out);
			}
		}
	}

	/** A property of the node the text sets to (or whose structure holds) an object this editor does not have. */
	void NoteObjectProperty(const UEdGraphNode* Node, const FString& Key, const FString& Value, FNodeReferences& Out)
	{
		FString BaseKey = Key;
		int32 Open = INDEX_NONE;
		if (BaseKey.FindChar(TEXT('('), Open))
		{
			BaseKey.LeftInline(Open);
		}
		const FProperty* Property = Node->GetClass()->FindPropertyByName(FName(*BaseKey));
		if (const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property))
		{
			NoteObjectValue(*ObjectProperty, Value, ObjectProperty->GetName(), Out);
		}
		else if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
		{
			NoteStructFields(*StructProperty, Value, Out);
		}
	}

	/** A macro instance whose macro graph the text names and this editor does not have; true when it noted that graph. */
	bool NoteMacroGraph(const UEdGraphNode* Node, const FString& Key, const FString& Value, FNodeReferences& Out)
	{
		const UK2Node_MacroInstance* Macro = Cast<UK2Node_MacroInstance>(Node);
		const int32 At = Macro && Macro->GetMacroGraph() == nullptr && Key.Equals(TEXT("MacroGraphReference"), ESearchCase::IgnoreCase)
			? SorvanixT3DText::FindOutsideQuotes(Value, TEXT("MacroGraph=")) : INDEX_NONE;
		if (At == INDEX_NONE)
		{
			return false;
		}
		int32 End = 0;
		const FReferenceText Reference = ParseReference(SorvanixT3DText::ReadValueAt(Value, At + 11, End));
		if (!Reference.Path.IsEmpty())
		{
			Out.Note(Reference.Path, TEXT("macro"), TEXT("macro graph"), EPlace::Property);
		}
		return true;
	}
}

namespace SorvanixT3D
{
	void ReportUnresolvedReferences(const TArray<FNodeRecord>& Records, const TArray<UEdGraphNode*>& RecordNodes, TArray<FString>& OutWarnings)
	{
		for (int32 Index = 0; Index < Records.Num() && Index < RecordNodes.Num(); ++Index)
		{
			const UEdGraphNode* Node = RecordNodes[Index];
			if (Node == nullptr)
			{
				continue;
			}
			FNodeReferences Missing;
			for (const TPair<FString, FString>& Property : Records[Index].Properties)
			{
				// The macro graph reference is named as the macro it is, not field by field.
				if (!NoteMacroGraph(Node, Property.Key, Property.Value, Missing))
				{
					NoteObjectProperty(Node, Property.Key, Property.Value, Missing);
				}
			}
			for (const FNodeRecord::FPinObject& Pin : Records[Index].PinObjects)
			{
				const FReferenceText Reference = ParseReference(Pin.Reference);
				if (!Reference.Path.IsEmpty() && !Resolves(Reference.Path))
				{
					Missing.Note(Reference.Path, KindOfText(Reference.ClassText), Pin.PinName, Pin.bDefault ? EPlace::PinDefault : EPlace::PinType);
				}
			}
			Missing.NoteKept(Node);
			Missing.Report(Node->GetName(), OutWarnings);
		}
	}
}
