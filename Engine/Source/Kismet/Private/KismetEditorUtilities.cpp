#include "Kismet2/KismetEditorUtilities.h"

#include "KismetPinTypeProperty.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Engine/UserDefinedStruct.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_Tunnel.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Templates/Casts.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/WeakObjectPtr.h"

DEFINE_LOG_CATEGORY_STATIC(LogBlueprintLoad, Log, All);

namespace
{
	FBlueprintValidatorFunc GValidator = nullptr;

	const UEdGraphSchema_K2* K2Schema()
	{
		return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	}

	FString TerminalTypeText(const FName& Category, const FName& SubCategory, const UObject* SubObject, const UClass* SelfClass)
	{
		const FString Path = SubObject ? SubObject->GetPathName() : FString();
		if (Category == UEdGraphSchema_K2::PC_Boolean) { return TEXT("bool"); }
		if (Category == UEdGraphSchema_K2::PC_Byte || Category == UEdGraphSchema_K2::PC_Enum) { return SubObject ? FString(TEXT("byte:")) + Path : FString(TEXT("byte")); }
		if (Category == UEdGraphSchema_K2::PC_Int) { return TEXT("int"); }
		if (Category == UEdGraphSchema_K2::PC_Int64) { return TEXT("int64"); }
		if (Category == UEdGraphSchema_K2::PC_Real) { return SubCategory == UEdGraphSchema_K2::PC_Float ? TEXT("float") : TEXT("double"); }
		if (Category == UEdGraphSchema_K2::PC_String) { return TEXT("string"); }
		if (Category == UEdGraphSchema_K2::PC_Name) { return TEXT("name"); }
		if (Category == UEdGraphSchema_K2::PC_Text) { return TEXT("text"); }
		if (Category == UEdGraphSchema_K2::PC_Delegate) { return TEXT("delegate"); }
		if (Category == UEdGraphSchema_K2::PC_MCDelegate) { return TEXT("mcdelegate"); }
		if (Category == UEdGraphSchema_K2::PC_Struct) { return SubObject ? FString(TEXT("struct:")) + Path : FString(); }
		const FString ClassPath = SubCategory == UEdGraphSchema_K2::PSC_Self && SelfClass ? SelfClass->GetPathName() : (SubObject ? Path : UObject::StaticClass()->GetPathName());
		if (Category == UEdGraphSchema_K2::PC_Object) { return FString(TEXT("object:")) + ClassPath; }
		if (Category == UEdGraphSchema_K2::PC_Class) { return FString(TEXT("class:")) + ClassPath; }
		if (Category == UEdGraphSchema_K2::PC_SoftObject) { return FString(TEXT("softobject:")) + ClassPath; }
		if (Category == UEdGraphSchema_K2::PC_SoftClass) { return FString(TEXT("softclass:")) + ClassPath; }
		if (Category == UEdGraphSchema_K2::PC_Interface) { return FString(TEXT("interface:")) + ClassPath; }
		return FString();
	}

	/** The catalogue's type text of a pin type ("int", "array<object:/Script/Engine.Actor>", ...); empty when it has none. */
	FString PinTypeToTypeText(const FEdGraphPinType& Type, const UClass* SelfClass)
	{
		const FString Terminal = TerminalTypeText(Type.PinCategory, Type.PinSubCategory, Type.PinSubCategoryObject, SelfClass);
		if (Terminal.IsEmpty())
		{
			return Terminal;
		}
		switch (Type.ContainerType)
		{
		case EPinContainerType::Array: return FString::Printf(TEXT("array<%s>"), *Terminal);
		case EPinContainerType::Set: return FString::Printf(TEXT("set<%s>"), *Terminal);
		case EPinContainerType::Map:
		{
			const FString Value = TerminalTypeText(Type.PinValueType.TerminalCategory, Type.PinValueType.TerminalSubCategory, Type.PinValueType.TerminalSubCategoryObject, SelfClass);
			return Value.IsEmpty() ? FString() : FString::Printf(TEXT("map<%s,%s>"), *Terminal, *Value);
		}
		default: return Terminal;
		}
	}

	FProperty* MakeProperty(FFieldVariant Owner, const FName& Name, const FEdGraphPinType& Type, const UClass* SelfClass)
	{
		const FString TypeText = PinTypeToTypeText(Type, SelfClass);
		return TypeText.IsEmpty() ? nullptr : FObjectCatalogue::CreatePropertyFromType(Owner, Name, TypeText);
	}

	void AddFunctionParameters(UFunction* Function, const UEdGraphNode* Node, bool bOutputs, const UClass* SelfClass)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec || Pin->bOrphanedPin || Pin->PinName == UK2Node_Event::DelegateOutputName)
			{
				continue;
			}
			if (FProperty* Param = MakeProperty(Function, Pin->PinName, Pin->PinType, SelfClass))
			{
				EPropertyFlags Flags = CPF_Parm;
				if (bOutputs)
				{
					Flags |= Pin->PinName == UEdGraphSchema_K2::PN_ReturnValue ? (EPropertyFlags)(CPF_ReturnParm | CPF_OutParm) : CPF_OutParm;
				}
				Param->SetPropertyFlags(Flags);
				Function->AddCppProperty(Param);
			}
		}
	}

	/** What the user declared on the function's entry becomes the function's metadata, as the engine's compiler writes it. */
	void ApplyUserDeclaredMetadata(UFunction* Function, const FKismetUserDeclaredFunctionMetadata& MetaData)
	{
		const TPair<const TCHAR*, const FText*> Texts[] = {{TEXT("Category"), &MetaData.Category}, {TEXT("ToolTip"), &MetaData.ToolTip},
			{TEXT("Keywords"), &MetaData.Keywords}, {TEXT("CompactNodeTitle"), &MetaData.CompactNodeTitle}};
		for (const TPair<const TCHAR*, const FText*>& Entry : Texts)
		{
			if (!Entry.Value->IsEmpty())
			{
				Function->SetMetaData(Entry.Key, *Entry.Value->ToString());
			}
		}
		if (MetaData.bCallInEditor)
		{
			Function->SetMetaData(TEXT("CallInEditor"), TEXT("true"));
		}
		if (MetaData.bThreadSafe)
		{
			Function->SetMetaData(TEXT("BlueprintThreadSafe"), TEXT(""));
		}
		for (const TPair<FName, FString>& Entry : MetaData.MetaData)
		{
			Function->SetMetaData(*Entry.Key.ToString(), *Entry.Value);
		}
		if (MetaData.bIsDeprecated)
		{
			Function->SetMetaData(TEXT("DeprecatedFunction"), TEXT(""));
			Function->SetMetaData(TEXT("DeprecationMessage"), *MetaData.DeprecationMessage);
		}
	}

	UFunction* MakeFunction(UClass* Class, const FName& Name, EFunctionFlags Flags)
	{
		UFunction* Function = NewObject<UFunction>(Class, Name, RF_Public);
		Function->FunctionFlags = Flags;
		return Function;
	}

	void FinishFunction(UClass* Class, UFunction* Function)
	{
		Function->StaticLink(true);
		Class->AddFunction(Function);
	}

	/** The values of a class's default object (and its sub-objects) that differ from the parent class's defaults. */
	FString ExportClassDefaults(const UClass* Class)
	{
		UObject* Defaults = Class && !Class->IsGarbage() ? Class->GetDefaultObject(false) : nullptr;
		if (Defaults == nullptr || Defaults->IsGarbage())
		{
			return FString();
		}
		FObjectTextExportOptions Options;
		Options.LineTerminator = TEXT("\n");
		Options.bWriteExportPath = false;
		Options.bRoundTripNumbers = true;
		FString Text;
		ObjectText::ExportObject(Defaults, Text, Options, 0);
		return Text;
	}

	/** Whether an object lives in this Blueprint or in a class it generated (an earlier name's). */
	bool BelongsToBlueprint(const UObject* Object, const UBlueprint* Blueprint)
	{
		const UObject* Outer = Object ? Object->GetOuter() : nullptr;
		const UClass* OuterClass = Cast<UClass>(Outer);
		return Outer == Blueprint || (OuterClass && OuterClass->ClassGeneratedBy == Blueprint);
	}

	/**
	 * Component templates live in the generated class. Ones left in the Blueprint or in a class of
	 * an earlier name move in; ones of another Blueprint (this one is a copy of it) are copied in.
	 */
	void GatherComponentTemplates(UBlueprint* Blueprint, UClass* Class)
	{
		UInheritableComponentHandler* Handler = Blueprint->InheritableComponentHandler;
		if (Handler && Handler->GetOuter() != Class)
		{
			const FName HandlerName(TEXT("InheritableComponentHandler"));
			if (BelongsToBlueprint(Handler, Blueprint))
			{
				Handler->Rename(*HandlerName.ToString(), Class, REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
			}
			else
			{
				Blueprint->InheritableComponentHandler = Cast<UInheritableComponentHandler>(StaticDuplicateObject(Handler, Class, HandlerName));
			}
		}
		if (Blueprint->SimpleConstructionScript == nullptr)
		{
			return;
		}
		for (USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
		{
			UObject* Template = Node->ComponentTemplate;
			if (Template == nullptr || Template->GetOuter() == Class)
			{
				continue;
			}
			const FName Name = USCS_Node::MakeTemplateName(Class, Node->GetVariableName());
			if (BelongsToBlueprint(Template, Blueprint))
			{
				Template->Rename(*Name.ToString(), Class, REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
			}
			else
			{
				Node->ComponentTemplate = StaticDuplicateObject(Template, Class, Name);
				Node->ComponentTemplate->SetFlags(RF_ArchetypeObject | RF_Public | RF_Transactional);
			}
		}
	}

	/** A live object of a class about to be rebuilt: what it holds, read while its layout still fits. */
	struct FLiveInstance
	{
		UObject* Object = nullptr;
		TArray<FString> PropertyLines;
	};

	/** Every live object of exactly this class (not its default object), with its values as text. */
	TArray<FLiveInstance> CaptureLiveInstances(UClass* Class)
	{
		TArray<FLiveInstance> Instances;
		if (Class == nullptr)
		{
			return Instances;
		}
		for (TObjectIterator<UObject> It(Class, RF_ClassDefaultObject, false); It; ++It)
		{
			FLiveInstance Instance;
			Instance.Object = *It;
			FObjectTextExportOptions Options;
			Options.LineTerminator = TEXT("\n");
			Options.IndentWidth = 0;
			Options.bRoundTripNumbers = true;
			FString Text;
			ObjectText::ExportProperties(*It, Text, Options, 0);
			Text.ParseIntoArrayLines(Instance.PropertyLines);
			Instances.Add(MoveTemp(Instance));
		}
		return Instances;
	}

	/**
	 * After a rebuild the captured objects are laid out for the old class: each is replaced by a new
	 * object of the rebuilt class with the same outer, name, flags, inner objects and values, and
	 * every reference to it moves to the replacement. The old one is left as garbage, unread.
	 */
	void ReinstanceLiveInstances(UClass* Class, const TArray<FLiveInstance>& Instances)
	{
		TMap<UObject*, UObject*> Replacements;
		for (const FLiveInstance& Instance : Instances)
		{
			UObject* Old = Instance.Object;
			UObject* Outer = Old->GetOuter();
			const FName Name = Old->GetFName();
			const EObjectFlags Flags = Old->GetFlags() & (RF_Public | RF_Standalone | RF_Transactional | RF_ArchetypeObject | RF_Transient | RF_WasLoaded | RF_LoadCompleted | RF_TextExportTransient | RF_DuplicateTransient);
			TArray<UObject*> Inners;
			Old->GetInnerObjects(Inners);
			Old->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
			// Made outside the undo history: replacing an instance is part of a compile, not an edit to undo.
			UObject* New = NewObject<UObject>(Outer, Class, Name, Flags & ~RF_Transactional);
			New->SetFlags(Flags & RF_Transactional);
			for (UObject* Inner : Inners)
			{
				UObject* Namesake = StaticFindObjectFast(nullptr, New, Inner->GetFName());
				if (Namesake)
				{
					Replacements.Add(Inner, Namesake);
				}
				else
				{
					Inner->Rename(nullptr, New, REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
				}
			}
			FObjectTextImportOptions Options;
			Options.PortFlags = PPF_NoLoad;
			ObjectText::ImportPropertyLines(New, Instance.PropertyLines, Options);
			Replacements.Add(Old, New);
		}
		if (Replacements.Num() == 0)
		{
			return;
		}
		for (TObjectIterator<UObject> It(RF_NoFlags); It; ++It)
		{
			ForEachObjectReference(*It, [&Replacements](UObject*& Reference) {
				if (UObject* const* Replacement = Replacements.Find(Reference))
				{
					Reference = *Replacement;
				}
			});
		}
		for (const TPair<UObject*, UObject*>& Pair : Replacements)
		{
			if (Pair.Key->GetClass() == Class)
			{
				Pair.Key->ClearFlags(RF_Standalone | RF_Public);
				Pair.Key->MarkAsGarbage();
			}
		}
	}

	/**
	 * Builds (or rebuilds in place) the class a Blueprint's members describe. The new default
	 * object starts from the previous one's values, or from RecordedDefaults when given (the
	 * values an undo or redo brought back with the Blueprint).
	 */
	UClass* BuildClass(UBlueprint* Blueprint, bool bSkeleton, const FString* RecordedDefaults = nullptr)
	{
		UPackage* Package = Blueprint->GetPackage();
		UObject* ClassOuter = Package ? (UObject*)Package : (UObject*)Blueprint->GetOuter();
		const FString ClassName = FString::Printf(TEXT("%s%s_C"), bSkeleton ? TEXT("SKEL_") : TEXT(""), *Blueprint->GetName());
		UClass* Class = bSkeleton ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass;
		if (Class == nullptr || Class->GetName() != ClassName || Class->IsGarbage())
		{
			Class = Cast<UClass>(StaticFindObjectFast(UClass::StaticClass(), ClassOuter, FName(*ClassName)));
		}
		// The edited class defaults outlive the rebuild: they go onto the new default object.
		const FString OldDefaults = bSkeleton ? FString() : RecordedDefaults ? *RecordedDefaults : ExportClassDefaults(Blueprint->GeneratedClass);
		// Variables the class had before keep their edited defaults; only new ones take the declared default.
		TSet<FName> ExistingVariables;
		for (const FProperty* Property = Class && !bSkeleton ? Class->PropertyLink : nullptr; Property; Property = Property->PropertyLinkNext)
		{
			if (Property->GetOwnerStruct() == Class)
			{
				ExistingVariables.Add(Property->GetFName());
			}
		}
		const TArray<FLiveInstance> LiveInstances = bSkeleton ? TArray<FLiveInstance>() : CaptureLiveInstances(Class);
		if (Class)
		{
			Class->PurgeClass(false);
		}
		else
		{
			// The skeleton is an editing aid: never saved.
			Class = NewObject<UClass>(ClassOuter, Blueprint->GetBlueprintClassType(), FName(*ClassName), bSkeleton ? RF_Public | RF_Transient : RF_Public | RF_Standalone);
		}
		UClass* Parent = Blueprint->ParentClass ? Blueprint->ParentClass : UObject::StaticClass();
		Class->SetSuperStruct(Parent);
		Class->ClassGeneratedBy = Blueprint;
		Class->ClassFlags |= CLASS_CompiledFromBlueprint;
		if (Blueprint->BlueprintType == BPTYPE_Interface)
		{
			Class->ClassFlags |= CLASS_Interface | CLASS_Abstract;
		}
		if (Blueprint->bGenerateAbstractClass)
		{
			Class->ClassFlags |= CLASS_Abstract;
		}
		if (Blueprint->bGenerateConstClass)
		{
			Class->ClassFlags |= CLASS_Const;
		}
		Class->Interfaces.Reset();
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			if (Interface.Interface)
			{
				Class->AddInterface(Interface.Interface, true);
			}
		}

		// Variables, then the component variables of the construction script. The names given so far
		// are kept in a set: a widget tree of thousands of variables is not searched once per widget.
		TSet<FName> OwnNames;
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			if (FProperty* Property = MakeProperty(Class, Variable.VarName, Variable.VarType, Class))
			{
				OwnNames.Add(Property->GetFName());
				Property->SetPropertyFlags((EPropertyFlags)Variable.PropertyFlags);
				Property->RepNotifyFunc = Variable.RepNotifyFunc;
				if (!Variable.Category.IsEmpty())
				{
					Property->SetMetaData(FName(TEXT("Category")), Variable.Category.ToString());
				}
				for (const FBPVariableMetaDataEntry& Entry : Variable.MetaDataArray)
				{
					Property->SetMetaData(Entry.DataKey, Entry.DataValue);
				}
				Class->AddCppProperty(Property);
			}
		}
		TArray<FName> ComponentNames;
		if (Blueprint->SimpleConstructionScript)
		{
			for (USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
			{
				if (Node->ComponentClass && !Node->GetVariableName().IsNone())
				{
					FProperty* Property = new FObjectProperty(Class, Node->GetVariableName(), Node->ComponentClass);
					Property->SetPropertyFlags((EPropertyFlags)(CPF_BlueprintVisible | CPF_NonTransactional));
					Class->AddCppProperty(Property);
					OwnNames.Add(Property->GetFName());
					ComponentNames.Add(Node->GetVariableName());
				}
			}
		}
		// Object variables of the Blueprint's kind (a Widget Blueprint's variable widgets).
		TArray<TPair<FName, UClass*>> KindVariables;
		Blueprint->GetClassMemberVariables(KindVariables);
		for (const TPair<FName, UClass*>& Variable : KindVariables)
		{
			if (Variable.Value && !Variable.Key.IsNone() && !OwnNames.Contains(Variable.Key) && Parent->FindPropertyByName(Variable.Key) == nullptr)
			{
				FProperty* Property = new FObjectProperty(Class, Variable.Key, Variable.Value);
				Property->SetPropertyFlags((EPropertyFlags)(CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_NonTransactional));
				Class->AddCppProperty(Property);
				OwnNames.Add(Variable.Key);
			}
		}
		// Event dispatchers are multicast delegate variables whose signature is their graph.
		for (UEdGraph* Graph : Blueprint->DelegateSignatureGraphs)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			UFunction* Signature = MakeFunction(Class, FName(*(Graph->GetName() + TEXT("__DelegateSignature"))), (EFunctionFlags)(FUNC_Public | FUNC_Delegate | FUNC_MulticastDelegate));
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node && Node->IsA(UK2Node_FunctionEntry::StaticClass()))
				{
					AddFunctionParameters(Signature, Node, false, Class);
				}
			}
			FinishFunction(Class, Signature);
		}

		// Functions from function graphs and interface graphs; custom events become functions too.
		TArray<UEdGraph*> FunctionGraphs;
		FunctionGraphs.Append(Blueprint->FunctionGraphs);
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			FunctionGraphs.Append(Interface.Graphs);
		}
		for (UEdGraph* Graph : FunctionGraphs)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			UK2Node_FunctionEntry* Entry = nullptr;
			UK2Node_FunctionResult* Result = nullptr;
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				Entry = Entry ? Entry : Cast<UK2Node_FunctionEntry>(Node);
				Result = Result ? Result : Cast<UK2Node_FunctionResult>(Node);
			}
			EFunctionFlags Flags = (EFunctionFlags)(Entry ? Entry->GetFunctionFlags() : (int32)(FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public));
			UFunction* Function = MakeFunction(Class, Graph->GetFName(), Flags);
			if (Entry)
			{
				AddFunctionParameters(Function, Entry, false, Class);
				ApplyUserDeclaredMetadata(Function, Entry->MetaData);
			}
			if (Result)
			{
				AddFunctionParameters(Function, Result, true, Class);
				Function->FunctionFlags |= FUNC_HasOutParms;
			}
			FinishFunction(Class, Function);
		}
		TArray<UEdGraph*> EventGraphs;
		EventGraphs.Append(Blueprint->UbergraphPages);
		EventGraphs.Append(Blueprint->EventGraphs);
		for (UEdGraph* Graph : EventGraphs)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(Node);
				if (Event == nullptr || Event->CustomFunctionName.IsNone() || Class->FindFunctionByName(Event->CustomFunctionName, EIncludeSuperFlag::ExcludeSuper))
				{
					continue;
				}
				UFunction* Function = MakeFunction(Class, Event->CustomFunctionName, (EFunctionFlags)(FUNC_BlueprintCallable | FUNC_BlueprintEvent | FUNC_Public | FUNC_Event));
				AddFunctionParameters(Function, Event, false, Class);
				FinishFunction(Class, Function);
			}
		}

		Class->Bind();
		Class->StaticLink(true);
		if (!bSkeleton)
		{
			GatherComponentTemplates(Blueprint, Class);
		}
		if (UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class))
		{
			Generated->SimpleConstructionScript = Blueprint->SimpleConstructionScript;
			Generated->InheritableComponentHandler = Blueprint->InheritableComponentHandler;
			Generated->ComponentVariableNames = ComponentNames;
		}
		if (bSkeleton)
		{
			Blueprint->SkeletonGeneratedClass = Class;
		}
		else
		{
			Blueprint->GeneratedClass = Class;
			// A fresh default object: the previous one's values, then the variables' declared defaults.
			UObject* Defaults = Class->GetDefaultObject();
			if (!OldDefaults.IsEmpty())
			{
				ObjectText::ImportIntoExisting(OldDefaults, Defaults);
			}
			for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
			{
				if (Variable.DefaultValue.IsEmpty() || ExistingVariables.Contains(Variable.VarName))
				{
					continue;
				}
				if (FProperty* Property = Class->FindPropertyByName(Variable.VarName))
				{
					Property->ImportText_InContainer(*Variable.DefaultValue, Defaults, Defaults, PPF_None, GetImportWarningDevice());
				}
			}
			Blueprint->ClassDefaultsText = ExportClassDefaults(Class);
			ReinstanceLiveInstances(Class, LiveInstances);
		}
		return Class;
	}
}

namespace
{
	/** Blueprints whose classes were built while a Blueprint they depend on was still loading. */
	TArray<TWeakObjectPtr<UBlueprint>> GRebuildAfterLoad;

	void AddBlueprintOfClass(const UObject* Object, const UBlueprint* Self, TArray<UBlueprint*>& Out)
	{
		UBlueprint* Blueprint = UBlueprint::GetBlueprintFromClass(Cast<UClass>(Object));
		if (Blueprint && Blueprint != Self)
		{
			Out.AddUnique(Blueprint);
		}
	}

	void AddBlueprintsOfType(const FEdGraphPinType& Type, const UBlueprint* Self, TArray<UBlueprint*>& Out)
	{
		AddBlueprintOfClass(Type.PinSubCategoryObject, Self, Out);
		AddBlueprintOfClass(Type.PinValueType.TerminalSubCategoryObject, Self, Out);
	}

	/** The Blueprints whose classes this one's class is built from: parent, interfaces, and the classes its variables and pins use. */
	TArray<UBlueprint*> GetBlueprintDependencies(const UBlueprint* Blueprint)
	{
		TArray<UBlueprint*> Dependencies;
		AddBlueprintOfClass(Blueprint->ParentClass, Blueprint, Dependencies);
		for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
		{
			AddBlueprintOfClass(Interface.Interface, Blueprint, Dependencies);
		}
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			AddBlueprintsOfType(Variable.VarType, Blueprint, Dependencies);
		}
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node == nullptr)
				{
					continue;
				}
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					AddBlueprintsOfType(Pin->PinType, Blueprint, Dependencies);
				}
			}
		}
		return Dependencies;
	}

	bool IsWaitingForRebuild(const UBlueprint* Blueprint)
	{
		return GRebuildAfterLoad.ContainsByPredicate([Blueprint](const TWeakObjectPtr<UBlueprint>& Entry) { return Entry.Get() == Blueprint; });
	}

	/**
	 * Builds the skeleton and generated classes, dependencies first. False when a dependency could
	 * not be built first (still loading, or part of a cycle): the classes are then built again once
	 * the load is over.
	 */
	bool RegenerateWithDependencies(UBlueprint* Blueprint, TArray<UBlueprint*>& Visiting)
	{
		if (Blueprint->bHasBeenRegenerated)
		{
			return !IsWaitingForRebuild(Blueprint);
		}
		if (Visiting.Contains(Blueprint))
		{
			return false;
		}
		Visiting.Add(Blueprint);
		bool bComplete = true;
		for (UBlueprint* Dependency : GetBlueprintDependencies(Blueprint))
		{
			// One still loading is built by its own PostLoad, from all of its data.
			if (Dependency->HasAnyFlags(RF_NeedPostLoad))
			{
				bComplete = false;
				continue;
			}
			bComplete = RegenerateWithDependencies(Dependency, Visiting) && bComplete;
		}
		Visiting.Pop();
		BuildClass(Blueprint, true);
		BuildClass(Blueprint, false);
		Blueprint->bHasBeenRegenerated = true;
		return bComplete;
	}

	/** Blueprints loaded since the outermost load began: compiled once everything is in. */
	TArray<TWeakObjectPtr<UBlueprint>> GCompileAfterLoad;

	/** Whether one of the nodes the file nests in the graph is of Class (with bExactly, of no class derived from it). */
	bool NestsNodeOf(const UEdGraph& Graph, const UClass* Class, bool bExactly = false)
	{
		TArray<UObject*> Nested;
		GetObjectsWithOuter(&Graph, Nested, false);
		return Nested.ContainsByPredicate([Class, bExactly](const UObject* Object) { return bExactly ? Object->GetClass() == Class : Object->IsA(Class); });
	}

	/** The graphs of the interface the Blueprint implements whose function the graph's entry names; null when it implements none such. */
	TArray<TObjectPtr<UEdGraph>>* FindInterfaceGraphs(UBlueprint& Blueprint, const UEdGraph& Graph)
	{
		TArray<UObject*> Nested;
		GetObjectsWithOuter(&Graph, Nested, false);
		for (const UObject* Object : Nested)
		{
			const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Object);
			const UClass* Interface = Entry ? Entry->FunctionReference.GetMemberParentClass() : nullptr;
			FBPInterfaceDescription* Implemented = Interface ? Blueprint.ImplementedInterfaces.FindByPredicate([Interface](const FBPInterfaceDescription& Each) { return Each.Interface == Interface; }) : nullptr;
			if (Implemented)
			{
				return &Implemented->Graphs;
			}
		}
		return nullptr;
	}

	/** The list of the Blueprint's graphs that a graph's own nodes say it belongs in; null when they do not say one. */
	TArray<TObjectPtr<UEdGraph>>* FindListGraphBelongsIn(UBlueprint& Blueprint, const UEdGraph& Graph)
	{
		if (Graph.InterfaceGuid.IsValid())
		{
			// One of an interface's functions: its entry names the interface.
			return FindInterfaceGraphs(Blueprint, Graph);
		}
		const bool bFunction = NestsNodeOf(Graph, UK2Node_FunctionEntry::StaticClass());
		if (bFunction)
		{
			const bool bDelegateSignature = Blueprint.NewVariables.ContainsByPredicate([&Graph](const FBPVariableDescription& Variable)
				{ return Variable.VarName == Graph.GetFName() && Variable.VarType.PinCategory == UEdGraphSchema_K2::PC_MCDelegate; });
			return bDelegateSignature ? &Blueprint.DelegateSignatureGraphs : &Blueprint.FunctionGraphs;
		}
		// A macro's entry and exit are tunnels themselves; macro instances and collapsed nodes derive from them.
		const bool bTunnels = NestsNodeOf(Graph, UK2Node_Tunnel::StaticClass(), true);
		const bool bEvents = NestsNodeOf(Graph, UK2Node_Event::StaticClass());
		if (bTunnels != bEvents)
		{
			return bTunnels ? &Blueprint.MacroGraphs : &Blueprint.UbergraphPages;
		}
		return nullptr;
	}

	/**
	 * A graph the file nests in the Blueprint that none of its graph lists names (a list edited by
	 * hand, a bad merge) would be gone at the next save. One whose nodes say what it is goes back
	 * into its list: a function entry makes it a function (a delegate's signature when a delegate
	 * variable has its name, the function of an implemented interface when the entry names it),
	 * tunnels a macro, events a page of the event graph. Any other is left out and named as a loss
	 * of the load.
	 */
	void PlaceUnlistedGraphs(UBlueprint* Blueprint)
	{
		TArray<UObject*> Nested;
		GetObjectsWithOuter(Blueprint, Nested, false);
		TArray<UEdGraph*> Listed;
		Blueprint->GetAllGraphs(Listed);
		for (UObject* Object : Nested)
		{
			UEdGraph* Graph = Cast<UEdGraph>(Object);
			if (Graph == nullptr || Graph->IsGarbage() || Listed.Contains(Graph))
			{
				continue;
			}
			if (TArray<TObjectPtr<UEdGraph>>* List = FindListGraphBelongsIn(*Blueprint, *Graph))
			{
				List->Add(Graph);
				continue;
			}
			const UPackage* Package = Blueprint->GetPackage();
			const FString File = Package && !Package->GetLoadedPath().IsEmpty() ? Package->GetLoadedPath() : Blueprint->GetPathName();
			// The loader's own line for a loss, which the load report reads.
			UE_LOG(LogBlueprintLoad, Warning, TEXT("LoadPackage: %s loaded with a loss: %s: graph %s is in none of the Blueprint's graph lists, and its nodes do not say which it belongs in; it is not kept"),
				*File, *Blueprint->GetName(), *Graph->GetName());
			// Left out as an object of a class that no longer exists is: what the next save writes is what the reply named.
			Graph->MarkAsGarbage();
		}
	}

	/**
	 * A variable's default is text the file keeps as written, which each compile reads into the class
	 * defaults: one that does not read whole is named with the load (a note, as the file loses
	 * nothing), never read in silence.
	 */
	void NoteDefaultsThatDoNotRead(const UBlueprint* Blueprint)
	{
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			FProperty* Property = Variable.DefaultValue.IsEmpty() ? nullptr
				: UE::Kismet::Private::MakePropertyForPinType((UStruct*)nullptr, Variable.VarName, Variable.VarType, Blueprint->GeneratedClass);
			if (Property == nullptr)
			{
				continue;
			}
			const FString Why = UserDefinedTypes::WhyDefaultDoesNotRead(*Property, Variable.DefaultValue);
			delete Property;
			if (Why.IsEmpty())
			{
				continue;
			}
			const UPackage* Package = Blueprint->GetPackage();
			const FString File = Package && !Package->GetLoadedPath().IsEmpty() ? Package->GetLoadedPath() : Blueprint->GetPathName();
			// The loader's own line for a note, which the load report reads.
			UE_LOG(LogBlueprintLoad, Warning, TEXT("LoadPackage: %s loaded with a note: %s: the default value \"%s\" of the variable %s does not read whole (%s); the class defaults do not take it as written"),
				*File, *Blueprint->GetName(), *Variable.DefaultValue, *Variable.VarName.ToString(),
				*Why);
		}
	}

	void RegenerateOnLoad(UBlueprint* Blueprint)
	{
		PlaceUnlistedGraphs(Blueprint);
		NoteDefaultsThatDoNotRead(Blueprint);
		GCompileAfterLoad.AddUnique(Blueprint);
		TArray<UBlueprint*> Visiting;
		if (!RegenerateWithDependencies(Blueprint, Visiting) && !IsWaitingForRebuild(Blueprint))
		{
			GRebuildAfterLoad.Add(Blueprint);
		}
	}

	/** The packages of the Blueprints that hold no unsaved changes: work after a load leaves them so. */
	TArray<UPackage*> CleanPackagesOf(const TArray<UBlueprint*>& Blueprints)
	{
		TArray<UPackage*> CleanPackages;
		for (UBlueprint* Blueprint : Blueprints)
		{
			UPackage* Package = Blueprint->GetPackage();
			if (Package && !Package->IsDirty())
			{
				CleanPackages.AddUnique(Package);
			}
		}
		return CleanPackages;
	}

	/** After the outermost load, everything is in: rebuild what was built before a dependency was. */
	void RebuildAfterLoad(UPackage*)
	{
		if (IsLoading() || GRebuildAfterLoad.Num() == 0)
		{
			return;
		}
		TArray<UBlueprint*> Pending;
		for (const TWeakObjectPtr<UBlueprint>& Entry : GRebuildAfterLoad)
		{
			UBlueprint* Blueprint = Entry.Get();
			if (Blueprint && IsValid(Blueprint))
			{
				Blueprint->bHasBeenRegenerated = false;
				Pending.Add(Blueprint);
			}
		}
		GRebuildAfterLoad.Reset();
		// Rebuilding is not an edit: packages clean after loading stay clean.
		const TArray<UPackage*> CleanPackages = CleanPackagesOf(Pending);
		for (UBlueprint* Blueprint : Pending)
		{
			TArray<UBlueprint*> Visiting;
			RegenerateWithDependencies(Blueprint, Visiting);
		}
		// A cycle still reports itself incomplete; every member of it is built now, so nothing is left waiting.
		GRebuildAfterLoad.Reset();
		for (UPackage* Package : CleanPackages)
		{
			Package->SetDirtyFlag(false);
		}
	}

	/**
	 * A loaded Blueprint is compiled as it arrives, so its status is known from then on (a saved graph
	 * holding an error loads as an error). Its classes were just built: the compile only checks it.
	 * Loading is no edit: packages clean before stay clean.
	 */
	void CompileAfterLoad(UPackage*)
	{
		if (IsLoading() || GCompileAfterLoad.Num() == 0)
		{
			return;
		}
		TArray<UBlueprint*> Loaded;
		for (const TWeakObjectPtr<UBlueprint>& Entry : GCompileAfterLoad)
		{
			UBlueprint* Blueprint = Entry.Get();
			if (Blueprint && IsValid(Blueprint))
			{
				Loaded.Add(Blueprint);
			}
		}
		GCompileAfterLoad.Reset();
		const TArray<UPackage*> CleanPackages = CleanPackagesOf(Loaded);
		for (UBlueprint* Blueprint : Loaded)
		{
			FCompilerResultsLog Log(true);
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::IsRegeneratingOnLoad, &Log);
		}
		for (UPackage* Package : CleanPackages)
		{
			Package->SetDirtyFlag(false);
		}
	}

	/**
	 * A package's class defaults are read after its Blueprints' classes were built: what an undo
	 * brings back as the defaults is what the package held, not what the build started from.
	 */
	void RecordLoadedClassDefaults(UPackage* Package)
	{
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		for (UObject* Object : TopLevel)
		{
			UBlueprint* Blueprint = Cast<UBlueprint>(Object);
			if (Blueprint && Blueprint->GeneratedClass)
			{
				Blueprint->ClassDefaultsText = ExportClassDefaults(Blueprint->GeneratedClass);
			}
		}
	}

	/** Undo restored the members: the classes follow them at once, as after a structural edit; a compile is still due. */
	void RefreshAfterUndo(UBlueprint* Blueprint)
	{
		const FString RecordedDefaults = Blueprint->ClassDefaultsText;
		BuildClass(Blueprint, true);
		BuildClass(Blueprint, false, RecordedDefaults.IsEmpty() ? nullptr : &RecordedDefaults);
		Blueprint->Status = BS_Dirty;
	}

	struct FRegenerateOnLoadInstaller
	{
		FRegenerateOnLoadInstaller()
		{
			UBlueprint::SetRegenerateOnLoad(&RegenerateOnLoad);
			UBlueprint::SetRefreshAfterUndo(&RefreshAfterUndo);
			FCoreUObjectDelegates::GetOnPackageLoaded().AddStatic(&RecordLoadedClassDefaults);
			FCoreUObjectDelegates::GetOnPackageLoaded().AddStatic(&RebuildAfterLoad);
			FCoreUObjectDelegates::GetOnPackageLoaded().AddStatic(&CompileAfterLoad);
		}
	};
	FRegenerateOnLoadInstaller GRegenerateOnLoadInstaller;
}

namespace
{
	struct FCreatedCallback
	{
		void* Owner = nullptr;
		UClass* ParentClass = nullptr;
		FKismetEditorUtilities::FOnBlueprintCreated Callback;
	};

	TArray<FCreatedCallback>& CreatedCallbacks()
	{
		static TArray<FCreatedCallback> Callbacks;
		return Callbacks;
	}
}

void FKismetEditorUtilities::RegisterOnBlueprintCreatedCallback(void* InOwner, UClass* InParentClass, FOnBlueprintCreated Callback)
{
	FCreatedCallback Entry;
	Entry.Owner = InOwner;
	Entry.ParentClass = InParentClass;
	Entry.Callback = MoveTemp(Callback);
	CreatedCallbacks().Add(MoveTemp(Entry));
}

void FKismetEditorUtilities::UnregisterAutoBlueprintNodeCreation(void* InOwner)
{
	CreatedCallbacks().RemoveAll([InOwner](const FCreatedCallback& Entry) { return Entry.Owner == InOwner; });
}

FProperty* UE::Kismet::Private::MakePropertyForPinType(FFieldVariant Owner, const FName& Name, const FEdGraphPinType& Type, const UClass* SelfClass)
{
	return MakeProperty(Owner, Name, Type, SelfClass);
}

void FKismetEditorUtilities::SetBlueprintValidator(FBlueprintValidatorFunc Validator)
{
	GValidator = Validator;
}

bool FKismetEditorUtilities::IsActorBased(const UBlueprint* Blueprint)
{
	const UClass* ActorClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
	return Blueprint && Blueprint->ParentClass && ActorClass && Blueprint->ParentClass->IsChildOf(ActorClass);
}

void FKismetEditorUtilities::RegenerateSkeletonClass(UBlueprint* Blueprint)
{
	if (Blueprint)
	{
		BuildClass(Blueprint, true);
	}
}

UBlueprint* FKismetEditorUtilities::CreateBlueprint(UClass* ParentClass, UObject* Outer, const FName NewBPName, EBlueprintType BlueprintType, UClass* BlueprintClassType,
	UClass* BlueprintGeneratedClassType, FName CallingContext)
{
	(void)BlueprintGeneratedClassType;
	(void)CallingContext;
	if (ParentClass == nullptr || Outer == nullptr || NewBPName.IsNone())
	{
		return nullptr;
	}
	UClass* BlueprintClass = BlueprintClassType && BlueprintClassType->IsChildOf(UBlueprint::StaticClass()) ? BlueprintClassType : UBlueprint::StaticClass();
	UBlueprint* Blueprint = NewObject<UBlueprint>(Outer, BlueprintClass, NewBPName, RF_Public | RF_Standalone | RF_Transactional);
	Blueprint->Status = BS_BeingCreated;
	Blueprint->ParentClass = ParentClass;
	Blueprint->BlueprintType = BlueprintType;
	// The generated class exists from the start: component templates are made inside it.
	UPackage* Package = Blueprint->GetPackage();
	UClass* Generated = NewObject<UClass>(Package ? (UObject*)Package : Outer, Blueprint->GetBlueprintClassType(), FName(*(NewBPName.ToString() + TEXT("_C"))), RF_Public | RF_Standalone);
	Generated->SetSuperStruct(ParentClass);
	Generated->ClassGeneratedBy = Blueprint;
	Generated->ClassFlags |= CLASS_CompiledFromBlueprint;
	Blueprint->GeneratedClass = Generated;

	if (IsActorBased(Blueprint) && BlueprintType == BPTYPE_Normal)
	{
		Blueprint->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Blueprint, FName(TEXT("SimpleConstructionScript")), RF_Transactional);
		Blueprint->SimpleConstructionScript->ValidateSceneRootNodes();
		UEdGraph* ConstructionScript = FBlueprintEditorUtils::CreateNewGraph(Blueprint, UEdGraphSchema_K2::FN_UserConstructionScript, UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		ConstructionScript->bAllowDeletion = false;
		Blueprint->FunctionGraphs.Add(ConstructionScript);
		K2Schema()->CreateFunctionGraphTerminators(*ConstructionScript, ParentClass);
		K2Schema()->MarkFunctionEntryAsEditable(ConstructionScript, true);
	}
	if (BlueprintType == BPTYPE_Normal || BlueprintType == BPTYPE_Const || BlueprintType == BPTYPE_LevelScript)
	{
		UEdGraph* EventGraph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, UEdGraphSchema_K2::GN_EventGraph, UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		EventGraph->bAllowDeletion = false;
		Blueprint->UbergraphPages.Add(EventGraph);
	}
	for (const FCreatedCallback& Entry : TArray<FCreatedCallback>(CreatedCallbacks()))
	{
		if (Entry.ParentClass == nullptr || ParentClass->IsChildOf(Entry.ParentClass))
		{
			Entry.Callback.ExecuteIfBound(Blueprint);
		}
	}
	CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipSave);
	return Blueprint;
}

void FKismetEditorUtilities::ValidateBlueprintReferences(UBlueprint* Blueprint, FCompilerResultsLog& Results)
{
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	const UEdGraphSchema_K2* Schema = K2Schema();
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node == nullptr || !IsValid(Node))
			{
				continue;
			}
			if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
			{
				if (Call->GetTargetFunction() == nullptr)
				{
					UClass* Owner = Call->FunctionReference.GetMemberParentClass(Blueprint->SkeletonGeneratedClass);
					const FString OwnerName = Owner ? Owner->GetName() : FString(TEXT("<unknown>"));
					Results.Error(*FString::Printf(TEXT("Could not find a function named \"%s\" in '%s'.\nMake sure '%s' has been compiled for @@"),
						*Call->FunctionReference.GetMemberName().ToString(), *OwnerName, *OwnerName), Call);
				}
			}
			else if (UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
			{
				FEdGraphPinType Type;
				if (!Variable->GetVariablePinType(Type))
				{
					Results.Error(*FString::Printf(TEXT("Variable node @@ uses an invalid target.  The variable '%s' does not exist."), *Variable->GetVarNameString()), Variable);
				}
			}
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction != EGPD_Output)
				{
					continue;
				}
				for (UEdGraphPin* Other : Pin->LinkedTo)
				{
					if (Other == nullptr)
					{
						continue;
					}
					const bool bExecMismatch = (Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec) != (Other->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec);
					if (Other->Direction != EGPD_Input || bExecMismatch || !Schema->ArePinTypesCompatible(Pin->PinType, Other->PinType, Blueprint->SkeletonGeneratedClass))
					{
						Results.Error(*FString::Printf(TEXT("Can't connect pins %s and %s: %s is not compatible with %s. (@@ to @@)"), *Pin->PinName.ToString(), *Other->PinName.ToString(),
							*UEdGraphSchema_K2::TypeToText(Pin->PinType).ToString(), *UEdGraphSchema_K2::TypeToText(Other->PinType).ToString()), Node, Other->GetOwningNode());
					}
				}
			}
		}
	}
}

namespace
{
	/** The findings of this compile that name no node stay on the Blueprint until its next compile. */
	void KeepBlueprintLevelMessages(UBlueprint* Blueprint, const FCompilerResultsLog& Results, int32 FirstMessage)
	{
		Blueprint->BlueprintLevelMessages.Reset();
		for (int32 Index = FirstMessage; Index < Results.Messages.Num(); ++Index)
		{
			const TSharedRef<FTokenizedMessage>& Message = Results.Messages[Index];
			const EMessageSeverity::Type Severity = Message->GetSeverity();
			if ((Severity <= EMessageSeverity::Error || Severity == EMessageSeverity::Warning) && FCompilerResultsLog::GetMessageNodes(*Message).Num() == 0)
			{
				Blueprint->BlueprintLevelMessages.Add(Message);
			}
		}
	}
}

void FKismetEditorUtilities::CompileBlueprint(UBlueprint* BlueprintObj, EBlueprintCompileOptions CompileFlags, FCompilerResultsLog* pResults)
{
	if (BlueprintObj == nullptr)
	{
		return;
	}
	FCompilerResultsLog LocalResults;
	FCompilerResultsLog& Results = pResults ? *pResults : LocalResults;

	// The load has just built the classes from what the package held.
	const bool bRegeneratingOnLoad = EnumHasAnyFlags(CompileFlags, EBlueprintCompileOptions::IsRegeneratingOnLoad);
	if (!bRegeneratingOnLoad)
	{
		BuildClass(BlueprintObj, true);
		if (EnumHasAnyFlags(CompileFlags, EBlueprintCompileOptions::RegenerateSkeletonOnly))
		{
			return;
		}
		// Nodes are checked as they are: structural edits and paste rebuild them, a compile does not,
		// so a stale node shows up as a finding instead of being silently repaired.
		BuildClass(BlueprintObj, false);
	}

	const int32 ErrorsBefore = Results.NumErrors;
	const int32 WarningsBefore = Results.NumWarnings;
	const int32 MessagesBefore = Results.Messages.Num();
	if (GValidator)
	{
		GValidator(BlueprintObj, Results);
	}
	else
	{
		ValidateBlueprintReferences(BlueprintObj, Results);
		BlueprintObj->Status = Results.NumErrors > ErrorsBefore ? BS_Error : (Results.NumWarnings > WarningsBefore ? BS_UpToDateWithWarnings : BS_UpToDate);
	}
	KeepBlueprintLevelMessages(BlueprintObj, Results, MessagesBefore);
	if (!bRegeneratingOnLoad)
	{
		BlueprintObj->BroadcastCompiled();
	}
}
