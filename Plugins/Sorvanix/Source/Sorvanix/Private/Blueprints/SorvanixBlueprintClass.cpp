/*
 * Carries out class-level Blueprint edits requested through an FOperation: implementing and
 * removing interfaces, reparenting, and reading or writing class-default values. Each action reads
 * its fields from the operation and resolves class or interface addresses through
 * ResolveInterfaceClass or ResolveClassByPath. Bad input is refused through Operation.Fail with an
 * error code; on success the action calls Succeed before filling Operation.Record. Default reads
 * and writes go through the generated class's default object, so they need a compiled Blueprint,
 * and SetClassDefault compiles once itself when the property is a variable that is not yet
 * compiled. Class-valued defaults are written here with a meta-class check, and other types
 * through SorvanixStructure.
 */
#include "SorvanixManageBlueprint.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FeedbackContext.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "WidgetBlueprint.h"
#include "Widgets/SorvanixWidgetEdit.h"
#include "UObject/Class.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using SorvanixStructure::FOperation;

namespace
{
	// Shared by SetClassDefault and GetClassDefault when GetDefaults finds no generated class or
	// no default object.
	const TCHAR* const NoCdoMessage = TEXT("Blueprint has no generated class yet \u2014 compile it first");

	// Only finds a class already in memory and never loads one, so callers that accept unloaded
	// assets follow up with StaticLoadClass.
	UClass* FindLoadedClass(const FString& Path)
	{
		return Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Path));
	}

	// Both field names are accepted, and "interface" wins when both are present and non-empty.
	FString GetInterfaceAddress(const FOperation& Operation)
	{
		const FString Interface = Operation.GetString(TEXT("interface"));
		return Interface.IsEmpty() ? Operation.GetString(TEXT("interface_path")) : Interface;
	}

	// Returns a pointer into ImplementedInterfaces, or null when Interface is not listed there.
	FBPInterfaceDescription* FindImplemented(UBlueprint* Blueprint, const UClass* Interface)
	{
		return Blueprint->ImplementedInterfaces.FindByPredicate([Interface](const FBPInterfaceDescription& Entry) { return Entry.Interface == Interface; });
	}

	/** The implemented interface whose class name or full path equals the address, searched from the last entry back. */
	UClass* FindImplementedByName(const UBlueprint* Blueprint, const FString& Address)
	{
		for (int32 Index = Blueprint->ImplementedInterfaces.Num() - 1; Index >= 0; --Index)
		{
			UClass* Interface = Blueprint->ImplementedInterfaces[Index].Interface;
			// Entries whose class is null or not an interface are passed over; the address is
			// compared without case against both the short name and the full path.
			if (Interface && Interface->IsChildOf(UInterface::StaticClass())
				&& (Interface->GetName().Equals(Address, ESearchCase::IgnoreCase) || Interface->GetPathName().Equals(Address, ESearchCase::IgnoreCase)))
			{
				return Interface;
			}
		}
		return nullptr;
	}

	/** The native class a Blueprint kind is bound to (animation instance, user widget), or null for ordinary Blueprints. */
	UClass* GetKindRootClass(const UBlueprint* Blueprint)
	{
		// Only roots that are already loaded are considered, and they are checked in this order,
		// so a parent deriving from the first root returns it without the second being checked.
		const TCHAR* const KindRoots[] = {TEXT("/Script/Engine.AnimInstance"), TEXT("/Script/UMG.UserWidget")};
		for (const TCHAR* Path : KindRoots)
		{
			UClass* Root = FindLoadedClass(Path);
			// A Blueprint with no parent class gets null here, so GetParentRefusal applies no kind
			// rule to it.
			if (Root && Blueprint->ParentClass && Blueprint->ParentClass->IsChildOf(Root))
			{
				return Root;
			}
		}
		return nullptr;
	}

	/** Why Class cannot be this Blueprint's parent, or empty when it can. */
	FString GetParentRefusal(const UBlueprint* Blueprint, const UClass* Class)
	{
		// Checked first, so an interface gets this message even when another rule below would also
		// refuse it.
		if (Class->HasAnyClassFlags(CLASS_Interface) || Class->IsChildOf(UInterface::StaticClass()))
		{
			return FString::Printf(TEXT("'%s' is an interface; implement it with add_interface instead"), *Class->GetName());
		}
		// A parent equal to or derived from either of the Blueprint's own classes would make it
		// inherit from itself; null entries are skipped.
		const UClass* Own[] = {Blueprint->GeneratedClass, Blueprint->SkeletonGeneratedClass};
		for (const UClass* OwnClass : Own)
		{
			if (OwnClass && Class->IsChildOf(OwnClass))
			{
				return FString::Printf(TEXT("'%s' is this Blueprint's own class or derives from it"), *Class->GetName());
			}
		}
		// Example: an animation Blueprint, whose parent derives from AnimInstance, may only move
		// to another AnimInstance subclass; a widget Blueprint likewise stays under UserWidget.
		if (const UClass* KindRoot = GetKindRootClass(Blueprint); KindRoot && !Class->IsChildOf(KindRoot))
		{
			return FString::Printf(TEXT("this Blueprint's parent must stay a %s class"), *KindRoot->GetName());
		}
		const UClass* Actor = FindLoadedClass(TEXT("/Script/Engine.Actor"));
		// Only Blueprints that both derive from Actor and have a construction script are held to
		// Actor parents.
		const bool bActorBlueprint = Actor && Blueprint->ParentClass && Blueprint->ParentClass->IsChildOf(Actor) && Blueprint->SimpleConstructionScript;
		if (bActorBlueprint && !Class->IsChildOf(Actor))
		{
			return FString::Printf(TEXT("'%s' is not an Actor class; this Blueprint's components would be lost"), *Class->GetName());
		}
		return FString();
	}

	/** Text that spells a number the engine would store as NaN or infinity. */
	bool NamesNonFiniteNumber(const FProperty* Property, const FString& Value)
	{
		// Other property kinds pass; structs are included because their text spells numbers inside
		// it, as in "(X=nan,Y=0,Z=0)".
		if (!Property->IsA<FNumericProperty>() && !Property->IsA<FStructProperty>())
		{
			return false;
		}
		const FString Lower = Value.ToLower();
		// A substring test without case, so "NaN", "-inf", "Infinity" and "(X=nan,Y=0,Z=0)" are
		// all caught.
		return Lower.Contains(TEXT("nan")) || Lower.Contains(TEXT("inf"));
	}

	bool IsInstancedComponentReference(const FProperty* Property)
	{
		const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property);
		const UClass* ComponentClass = FindLoadedClass(TEXT("/Script/Engine.ActorComponent"));
		// True for properties flagged as instanced, or for object properties whose class derives
		// from ActorComponent when that class is loaded; IsEditableProperty refuses both.
		return Property->HasAnyPropertyFlags(CPF_InstancedReference) || (Object && ComponentClass && Object->PropertyClass && Object->PropertyClass->IsChildOf(ComponentClass));
	}

	/** The reason a class value cannot be stored, or empty after storing it. */
	FString WriteClassValue(const FObjectPropertyBase* Property, UClass* MetaClass, UObject* Defaults, const FString& Value)
	{
		// An empty Value resolves to null and passes both checks below, so it clears the property.
		UClass* Class = ResolveClassByPath(Value);
		if (!Value.IsEmpty() && Class == nullptr)
		{
			return FString::Printf(TEXT("could not resolve class '%s'"), *Value);
		}
		// A null MetaClass skips the kind check; otherwise a class outside MetaClass's hierarchy
		// is refused with "'<class>' is not a <meta class>".
		if (Class && MetaClass && !Class->IsChildOf(MetaClass))
		{
			return FString::Printf(TEXT("'%s' is not a %s"), *Class->GetName(), *MetaClass->GetName());
		}
		// The class is written straight into the default object's memory for this property.
		Property->SetObjectPropertyValue(Property->ContainerPtrToValuePtr<void>(Defaults), Class);
		return FString();
	}

	// GetDefaultObject(true) creates the default object if needed; false means there is no
	// generated class or no default object, and OutClass may still be set.
	bool GetDefaults(UBlueprint* Blueprint, UClass*& OutClass, UObject*& OutDefaults)
	{
		OutClass = Blueprint->GeneratedClass;
		OutDefaults = OutClass ? OutClass->GetDefaultObject(true) : nullptr;
		return OutDefaults != nullptr;
	}

	// True when the property's owner is the parent class or one of its ancestors, so the property
	// did not originate on this class.
	bool IsInheritedFrom(const FProperty* Property, const UClass* ParentClass)
	{
		const UClass* Owner = Property->GetOwnerClass();
		return Owner && ParentClass && ParentClass->IsChildOf(Owner);
	}

	/** Every editable default: inherited ones only when they differ from the parent's default. */
	void ListModifiedDefaults(UClass* Class, UObject* Defaults, TArray<TSharedPtr<FJsonValue>>& OutEntries, int32& OutEditableCount)
	{
		// Without a super class or its defaults, every editable property is reported as declared
		// here.
		UClass* ParentClass = Class->GetSuperClass();
		UObject* ParentDefaults = ParentClass ? ParentClass->GetDefaultObject(true) : nullptr;
		// Deprecated properties are iterated too, so editable deprecated ones are both counted and
		// listed.
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
		{
			const FProperty* Property = *It;
			if (!Property->HasAnyPropertyFlags(CPF_Edit))
			{
				continue;
			}
			// Counted before the inherited-and-unchanged skip, so editable_property_count covers
			// all editable properties, not only the listed ones.
			++OutEditableCount;
			const bool bInherited = ParentDefaults && IsInheritedFrom(Property, ParentClass);
			// Compares this class's default with the parent's, and leaves out an inherited value
			// that is unchanged.
			if (bInherited && Property->Identical_InContainer(Defaults, ParentDefaults, 0, 0))
			{
				continue;
			}
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("property"), Property->GetName());
			Entry->SetStringField(TEXT("type"), SorvanixStructure::GetPropertyTypeText(Property));
			Entry->SetStringField(TEXT("value"), SorvanixStructure::ExportPropertyText(Property, Defaults));
			// Properties this class adds are always listed, whatever their value.
			Entry->SetBoolField(TEXT("declared_here"), !bInherited);
			OutEntries.Add(MakeShared<FJsonValueObject>(Entry));
		}
	}
}

// Tries, in order: a loaded class at exactly Address, the _C class of its object path, a class at
// Address itself, then the generated class of a Blueprint asset at Address or at its object path.
// Example: "/Game/BPI_Damageable" tries "/Game/BPI_Damageable.BPI_Damageable_C".
UClass* ResolveInterfaceClass(const FString& Address)
{
	if (UClass* Loaded = FindLoadedClass(Address))
	{
		return Loaded;
	}
	const FString ObjectPath = MakeObjectPathFromPackagePath(Address);
	// Avoids a doubled suffix when the caller already gave the generated class name.
	const FString ClassPath = ObjectPath.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase) ? ObjectPath : ObjectPath + TEXT("_C");
	if (UClass* Class = StaticLoadClass(UInterface::StaticClass(), nullptr, *ClassPath))
	{
		return Class;
	}
	if (UClass* Class = StaticLoadClass(UInterface::StaticClass(), nullptr, *Address))
	{
		return Class;
	}
	UBlueprint* Blueprint = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *Address));
	// The object-path retry is skipped when it would only repeat the first load.
	if (Blueprint == nullptr && !ObjectPath.Equals(Address, ESearchCase::IgnoreCase))
	{
		Blueprint = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *ObjectPath));
	}
	// A Blueprint that loads but has no generated class still yields null.
	return Blueprint ? Blueprint->GeneratedClass : nullptr;
}

// Turns a bare /Game/ package path into an object path by repeating its last segment, so
// "/Game/Blueprints/BP_Door" becomes "/Game/Blueprints/BP_Door.BP_Door". Paths outside /Game/,
// paths containing a dot and paths ending in a slash come back unchanged.
FString MakeObjectPathFromPackagePath(const FString& Path)
{
	FString LastPart;
	int32 Slash = INDEX_NONE;
	if (Path.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) && !Path.Contains(TEXT(".")) && Path.FindLastChar(TEXT('/'), Slash))
	{
		LastPart = Path.Mid(Slash + 1);
	}
	return LastPart.IsEmpty() ? Path : FString::Printf(TEXT("%s.%s"), *Path, *LastPart);
}

// An empty address gives null without any lookup; otherwise lookups run from cheapest to broadest
// and the first class found wins.
UClass* ResolveClassByPath(const FString& Address)
{
	if (Address.IsEmpty())
	{
		return nullptr;
	}
	// A loaded class is preferred over a load; the load accepts any UObject subclass.
	auto FindOrLoad = [](const FString& Path) -> UClass*
	{
		UClass* Class = FindLoadedClass(Path);
		return Class ? Class : StaticLoadClass(UObject::StaticClass(), nullptr, *Path);
	};
	if (UClass* Class = FindOrLoad(Address))
	{
		return Class;
	}
	// Bare names such as "Character" are first tried as "/Script/Engine.Character", then by a slow
	// search over all types with that short name.
	if (!Address.Contains(TEXT(".")) && !Address.Contains(TEXT("/")))
	{
		if (UClass* Class = FindOrLoad(TEXT("/Script/Engine.") + Address))
		{
			return Class;
		}
		if (UClass* Class = UClass::TryFindTypeSlow<UClass>(Address))
		{
			return Class;
		}
	}
	// A Blueprint found by FindBlueprint gives its generated class only if it has one.
	if (UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(Address); Blueprint && Blueprint->GeneratedClass)
	{
		return Blueprint->GeneratedClass;
	}
	// As a last resort the address is tried with "_C" appended, so "/Game/BP_Door.BP_Door" tries
	// "/Game/BP_Door.BP_Door_C"; an address already ending in _C is not retried.
	return Address.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase) ? nullptr : StaticLoadClass(UObject::StaticClass(), nullptr, *(Address + TEXT("_C")));
}

namespace SorvanixBlueprintActions
{
	// Resolves the address, refuses a missing or circular interface, implements it, then reports
	// each graph now listed for it as a new member before recording the address as given.
	bool AddInterface(FOperation& Operation)
	{
		const FString Address = GetInterfaceAddress(Operation);
		if (Address.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'interface_path' field is required for add_interface"));
		}
		UClass* Interface = ResolveInterfaceClass(Address);
		if (Interface == nullptr)
		{
			return Operation.Fail(TEXT("INTERFACE_NOT_FOUND"), FString::Printf(TEXT("Interface class not found: %s"), *Address),
				{TEXT("Use full class path like '/Script/Engine.UInterface' or Blueprint path like '/Game/BPI_Damageable'")});
		}
		// A look-up goes on from a class to its interfaces: one that is this Blueprint's class, or leads back to it, never ends.
		TArray<const UObject*> Loop;
		if (ReferenceLoops::FindPath(Interface, Operation.Blueprint->GeneratedClass, &ReferenceLoops::AddSuperAndInterfaces, Loop))
		{
			return Operation.Fail(TEXT("CIRCULAR_REFERENCE"),
				FString::Printf(TEXT("Cannot implement '%s': it is this Blueprint's own class or implements it, which would make a circular reference"), *Address));
		}
		// A false result covers any engine refusal, including an interface that is already listed.
		if (!FBlueprintEditorUtils::ImplementNewInterface(Operation.Blueprint, FTopLevelAssetPath(Interface)))
		{
			return Operation.Fail(TEXT("INTERFACE_FAILED"),
				FString::Printf(TEXT("Failed to implement interface '%s' (class found but implementation failed \u2014 may already be implemented)"), *Address));
		}
		// The entry is looked up again after implementing, to report the graphs now listed on it.
		for (const UEdGraph* Graph : FindImplemented(Operation.Blueprint, Interface)->Graphs)
		{
			if (Graph)
			{
				Operation.NoteNewMember(TEXT("interface function"), Graph->GetName(), Graph);
			}
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("interface"), Address);
		return true;
	}

	// Removes an interface by resolved class or, failing that, by name among the implemented ones,
	// noting each of its graphs as removed.
	bool RemoveInterface(FOperation& Operation)
	{
		const FString Address = GetInterfaceAddress(Operation);
		if (Address.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'interface_path' field is required for remove_interface"));
		}
		UClass* Interface = ResolveInterfaceClass(Address);
		// A second load with the interface base class catches addresses that ResolveInterfaceClass
		// missed.
		Interface = Interface ? Interface : StaticLoadClass(UInterface::StaticClass(), nullptr, *Address);
		// A resolved class that this Blueprint does not implement gives way to a name search, so a
		// bare class name still matches a listed interface.
		Interface = Interface && FindImplemented(Operation.Blueprint, Interface) ? Interface : FindImplementedByName(Operation.Blueprint, Address);
		if (Interface == nullptr)
		{
			return Operation.Fail(TEXT("INTERFACE_NOT_FOUND"), FString::Printf(TEXT("Interface not implemented by this Blueprint: %s"), *Address));
		}
		// Graphs are noted before RemoveInterface runs, while they are still listed on the entry.
		for (const UEdGraph* Graph : FindImplemented(Operation.Blueprint, Interface)->Graphs)
		{
			Operation.NoteRemovedGraph(Graph);
		}
		FBlueprintEditorUtils::RemoveInterface(Operation.Blueprint, FTopLevelAssetPath(Interface), false);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("interface"), Address);
		return true;
	}

	// Loads the requested parent, refuses it through GetParentRefusal and the widget containment
	// check, then sets ParentClass and refreshes every node.
	bool SetParentClass(FOperation& Operation)
	{
		const FString Path = Operation.GetString(TEXT("parent_class_path"));
		if (Path.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'parent_class_path' field is required for set_parent_class"));
		}
		UClass* Class = FindLoadedClass(Path);
		// Falls back to loading when the class is not yet in memory; any UObject class is accepted
		// at this step and GetParentRefusal narrows it.
		Class = Class ? Class : StaticLoadClass(UObject::StaticClass(), nullptr, *Path);
		if (Class == nullptr)
		{
			return Operation.Fail(TEXT("CLASS_NOT_FOUND"), FString::Printf(TEXT("Parent class not found: %s"), *Path),
				{TEXT("Use full path like '/Script/Engine.Character' or '/Script/Engine.Pawn'")});
		}
		const FString Refusal = GetParentRefusal(Operation.Blueprint, Class);
		if (!Refusal.IsEmpty())
		{
			return Operation.Fail(TEXT("INVALID_PARENT_CLASS"), FString::Printf(TEXT("Cannot reparent to '%s': %s"), *Path, *Refusal));
		}
		// A widget class holds what its parent's tree holds: a parent holding this Blueprint's widget
		// would make every instance hold itself.
		TSet<const UClass*> Visited;
		if (Operation.Blueprint->IsA<UWidgetBlueprint>() && SorvanixWidgetEdit::WidgetClassContains(Class, Operation.Blueprint->GeneratedClass, Visited))
		{
			return Operation.Fail(TEXT("CIRCULAR_REFERENCE"),
				FString::Printf(TEXT("Cannot reparent to '%s': it already contains '%s', which would make a circular reference"), *Path, *Operation.Blueprint->GetName()));
		}
		// Modify records the Blueprint for undo before ParentClass changes; RefreshAllNodes then
		// updates the nodes for the new parent.
		Operation.Blueprint->Modify();
		Operation.Blueprint->ParentClass = Class;
		FBlueprintEditorUtils::RefreshAllNodes(Operation.Blueprint);
		Operation.Succeed();
		// The record holds the resolved class's full path, which may differ from the text given.
		Operation.Record.SetStringField(TEXT("parent_class"), Class->GetPathName());
		return true;
	}

	// Finds the named property on the generated class, refuses non-editable properties and
	// non-finite numbers, and writes the value into the default object.
	bool SetClassDefault(FOperation& Operation)
	{
		UClass* Class = nullptr;
		UObject* Defaults = nullptr;
		const bool bHasDefaults = GetDefaults(Operation.Blueprint, Class, Defaults);
		const FString Name = Operation.GetString(TEXT("property"));
		const FString Value = Operation.GetString(TEXT("value"));
		// The property name is checked before the default object, so a missing name reports
		// MISSING_FIELD even on an uncompiled Blueprint.
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'property' field is required for set_class_default"));
		}
		if (!bHasDefaults)
		{
			return Operation.Fail(TEXT("NO_CDO"), NoCdoMessage);
		}
		const FProperty* Property = Class->FindPropertyByName(FName(*Name));
		// Handles a property that is missing from the compiled class but present among the
		// Blueprint's NewVariables.
		if (Property == nullptr && FBlueprintEditorUtils::FindNewVariableIndex(Operation.Blueprint, FName(*Name)) != INDEX_NONE)
		{
			// A variable added earlier in this batch: its class and defaults exist once compiled.
			FKismetEditorUtilities::CompileBlueprint(Operation.Blueprint);
			GetDefaults(Operation.Blueprint, Class, Defaults);
			// If the class or defaults are still missing after compiling, Property stays null and
			// the call falls through to PROPERTY_NOT_FOUND.
			Property = Class && Defaults ? Class->FindPropertyByName(FName(*Name)) : nullptr;
		}
		if (Property == nullptr)
		{
			return Operation.Fail(TEXT("PROPERTY_NOT_FOUND"), FString::Printf(TEXT("Class-default property '%s' not found on '%s'"), *Name, *Class->GetName()),
				{TEXT("Use the C++ property name (e.g. DefaultPawnClass, PlayerControllerClass, HUDClass). inspect_class lists available properties.")});
		}
		if (!SorvanixBlueprintActions::IsEditableProperty(Property))
		{
			return Operation.Fail(TEXT("PROPERTY_NOT_EDITABLE"),
				FString::Printf(TEXT("Class-default property '%s' is not editable (read-only, transient, deprecated or an instanced component reference)"), *Name));
		}
		FString Reason;
		// Non-finite text is refused before any write, for every numeric or struct property.
		if (NamesNonFiniteNumber(Property, Value))
		{
			Reason = FString::Printf(TEXT("'value' must be a finite number (got '%s')"), *SorvanixUtils::EscapeControlCharacters(Value));
		}
		else if (const FClassProperty* ClassProperty = CastField<FClassProperty>(Property))
		{
			// Modify records the default object for undo before the class value is written.
			Defaults->Modify();
			Reason = WriteClassValue(ClassProperty, ClassProperty->MetaClass, Defaults, Value);
		}
		else if (const FSoftClassProperty* SoftClass = CastField<FSoftClassProperty>(Property))
		{
			Defaults->Modify();
			Reason = WriteClassValue(SoftClass, SoftClass->MetaClass, Defaults, Value);
		}
		else
		{
			// Every other type goes through WriteValueText, which receives the whole operation
			// rather than Value; an empty reason means the value was written.
			Reason = SorvanixStructure::WriteValueText(Operation, Property, Defaults);
		}
		if (!Reason.IsEmpty())
		{
			return Operation.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("set_class_default '%s': %s"), *Name, *Reason));
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("property"), Name);
		// The value is recorded as given, not as stored.
		Operation.Record.SetStringField(TEXT("value"), Value);
		return true;
	}

	// With 'property' set, reports that one property's type and exported value, whether inherited
	// or not; without it, lists only the editable defaults that differ from the parent, through
	// ListModifiedDefaults.
	bool GetClassDefault(FOperation& Operation)
	{
		UClass* Class = nullptr;
		UObject* Defaults = nullptr;
		if (!GetDefaults(Operation.Blueprint, Class, Defaults))
		{
			return Operation.Fail(TEXT("NO_CDO"), NoCdoMessage);
		}
		const FString Name = Operation.GetString(TEXT("property"));
		if (!Name.IsEmpty())
		{
			const FProperty* Property = Class->FindPropertyByName(FName(*Name));
			if (Property == nullptr)
			{
				return Operation.Fail(TEXT("PROPERTY_NOT_FOUND"), FString::Printf(TEXT("Class-default property '%s' not found on '%s'"), *Name, *Class->GetName()),
					{TEXT("Use the C++ property name. inspect_class lists available properties; get_class_default without 'property' lists this Blueprint's modified defaults.")});
			}
			Operation.Succeed();
			Operation.Record.SetStringField(TEXT("property"), Name);
			Operation.Record.SetStringField(TEXT("type"), SorvanixStructure::GetPropertyTypeText(Property));
			Operation.Record.SetStringField(TEXT("value"), SorvanixStructure::ExportPropertyText(Property, Defaults));
			return true;
		}
		TArray<TSharedPtr<FJsonValue>> Entries;
		int32 EditableCount = 0;
		ListModifiedDefaults(Class, Defaults, Entries, EditableCount);
		Operation.Succeed();
		Operation.Record.SetArrayField(TEXT("modified_defaults"), MoveTemp(Entries));
		Operation.Record.SetNumberField(TEXT("editable_property_count"), EditableCount);
		Operation.Record.SetStringField(TEXT("note"),
			TEXT("Only defaults differing from the parent class are listed; pass 'property' to read any specific one (inspect_class lists all names)."));
		return true;
	}

	// Needs the edit flag and none of edit-const, transient or deprecated, and refuses instanced
	// component references; SetClassDefault writes only properties that pass.
	bool IsEditableProperty(const FProperty* Property)
	{
		return Property->HasAnyPropertyFlags(CPF_Edit) && !Property->HasAnyPropertyFlags(CPF_EditConst | CPF_Transient | CPF_Deprecated)
			&& !IsInstancedComponentReference(Property);
	}

	// Exposes NamesNonFiniteNumber outside this file with the same rule.
	bool IsNonFiniteValueText(const FProperty* Property, const FString& Value)
	{
		return NamesNonFiniteNumber(Property, Value);
	}
}
