/*
 * Builds and caches the entries that Blueprint graph menus offer. The registry is keyed by the
 * object each list belongs to: a node class, native class, struct, enum or Blueprint asset. Each
 * value is a list of node spawners whose customize callbacks set up the node they create. The
 * first GetAllActions runs BuildAll over every loaded class, struct, enum and Blueprint, then over
 * the registered providers. After that, object-creation, destruction and package-load callbacks
 * queue Blueprints in PendingBlueprints, and the next GetAllActions rebuilds only those. Replaced
 * lists go through RetireEntry into RetiredSpawners, which AddReferencedObjects keeps alive until
 * the core ticker passes them to ReleaseRetiredObjects.
 */
#include "BlueprintActionDatabase.h"

#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EditorCategoryUtils.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphNode_Comment.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_AddDelegate.h"
#include "K2Node_AssignDelegate.h"
#include "K2Node_BreakStruct.h"
#include "K2Node_ClearDelegate.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_CreateWidget.h"
#include "K2Node_FormatText.h"
#include "K2Node_InputAction.h"
#include "K2Node_InputAxisEvent.h"
#include "K2Node_InputKey.h"
#include "GameFramework/InputSettings.h"
#include "K2Node_GenericCreateObject.h"
#include "K2Node_MakeContainer.h"
#include "K2Node_Message.h"
#include "K2Node_PromotableOperator.h"
#include "K2Node_RemoveDelegate.h"
#include "K2Node_SetFieldsInStruct.h"
#include "K2Node_SwitchEnum.h"
#include "K2Node_SwitchInteger.h"
#include "K2Node_SwitchName.h"
#include "K2Node_SwitchString.h"
#include "K2Node_Timeline.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "K2Node_CallDelegate.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_DynamicCast.h"
#include "K2Node_Event.h"
#include "K2Node_ExecutionSequence.h"
#include "K2Node_IfThenElse.h"
#include "K2Node_Knot.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_MakeStruct.h"
#include "K2Node_StructOperation.h"
#include "K2Node_Select.h"
#include "K2Node_Self.h"
#include "K2Node_AddComponent.h"
#include "K2Node_SpawnActorFromClass.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"
#include "UObject/Class.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"
#include "UObject/GarbageCollection.h"
#include "Containers/Ticker.h"

namespace BlueprintActionDatabasePrivate
{
	/** A node class offered once, with how the menu presents it. */
	struct FNodeClassAction
	{
		// A function pointer, so each class object is fetched only when AddNodeClassActions runs,
		// not when this constant table is initialized.
		UClass* (*StaticClassFn)();
		const TCHAR* MenuName;
		// Raw category path with '|' between nesting levels; MakeSpawner passes it through
		// GetCategoryDisplayString before it reaches the menu.
		const TCHAR* Category;
		// Space-separated search words stored as the entry's keywords.
		const TCHAR* Keywords;
		const TCHAR* Tooltip;
	};

	// AddNodeClassActions files each row under its node class with FindOrAdd, so every row adds
	// one spawner to that class's list.
	const FNodeClassAction GNodeClassActions[] = {
		{ &UK2Node_IfThenElse::StaticClass, TEXT("Branch"), TEXT("Utilities|Flow Control"), TEXT("if bool branch"), TEXT("Branch Statement\nIf Condition is true, execution goes to True, otherwise it goes to False") },
		{ &UK2Node_ExecutionSequence::StaticClass, TEXT("Sequence"), TEXT("Utilities|Flow Control"), TEXT("series"), TEXT("Executes a series of pins in order") },
		{ &UK2Node_Self::StaticClass, TEXT("Get a reference to self"), TEXT("Variables"), TEXT("self this"), TEXT("Get a reference to this object") },
		{ &UK2Node_CustomEvent::StaticClass, TEXT("Add Custom Event..."), TEXT("Add Event"), TEXT("custom event"), TEXT("An event with a name and parameters of your choosing") },
		{ &UK2Node_Select::StaticClass, TEXT("Select"), TEXT("Utilities"), TEXT("select pick switch"), TEXT("Return the option at Index") },
		{ &UK2Node_SpawnActorFromClass::StaticClass, TEXT("Spawn Actor from Class"), TEXT("Game"), TEXT("spawn create actor"), TEXT("Attempts to spawn a new Actor with the specified transform") },
		{ &UK2Node_Knot::StaticClass, TEXT("Add Reroute Node..."), TEXT(""), TEXT("reroute knot"), TEXT("Reroute Node (reroutes wires)") },
		{ &UEdGraphNode_Comment::StaticClass, TEXT("Add Comment..."), TEXT(""), TEXT("comment box"), TEXT("Create a resizable comment box.") },
		{ &UK2Node_SwitchInteger::StaticClass, TEXT("Switch on Int"), TEXT("Utilities|FlowControl|Switch"), TEXT("switch int integer case"), TEXT("Selects an output that matches the input value") },
		{ &UK2Node_SwitchString::StaticClass, TEXT("Switch on String"), TEXT("Utilities|FlowControl|Switch"), TEXT("switch string case"), TEXT("Selects an output that matches the input value") },
		{ &UK2Node_SwitchName::StaticClass, TEXT("Switch on Name"), TEXT("Utilities|FlowControl|Switch"), TEXT("switch name case"), TEXT("Selects an output that matches the input value") },
		{ &UK2Node_Timeline::StaticClass, TEXT("Add Timeline..."), TEXT(""), TEXT("timeline curve"), TEXT("Timeline node allows values to be keyframed over time.") },
		{ &UK2Node_MakeArray::StaticClass, TEXT("Make Array"), TEXT("Utilities|Array"), TEXT("construct build list"), TEXT("Create an array from a series of items.") },
		{ &UK2Node_MakeSet::StaticClass, TEXT("Make Set"), TEXT("Utilities|Set"), TEXT("construct build"), TEXT("Create a set from a series of items.") },
		{ &UK2Node_MakeMap::StaticClass, TEXT("Make Map"), TEXT("Utilities|Map"), TEXT("construct build"), TEXT("Create a map from a series of keys and values.") },
		{ &UK2Node_FormatText::StaticClass, TEXT("Format Text"), TEXT("Utilities|Text"), TEXT("format text argument"), TEXT("Builds a formatted string using available format argument values.") },
		{ &UK2Node_GenericCreateObject::StaticClass, TEXT("Construct Object from Class"), TEXT("Game"), TEXT("create new construct object"), TEXT("Attempts to create a new object of the specified class") },
		{ &UK2Node_CreateWidget::StaticClass, TEXT("Create Widget"), TEXT("User Interface"), TEXT("create add widget"), TEXT("Creates a new widget") },
	};

	// Every hand-made entry comes through here. The spawner is created for NodeClass with
	// Customize moved into it, so the callback runs on each node the spawner makes (the bool tells
	// it whether that is a template node). Then the four menu texts are set on the default
	// signature.
	UBlueprintNodeSpawner* MakeSpawner(UClass* NodeClass, const FString& MenuName, const FString& Category, const FString& Keywords, const FString& Tooltip, UBlueprintNodeSpawner::FCustomizeNodeDelegate Customize = UBlueprintNodeSpawner::FCustomizeNodeDelegate())
	{
		UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(NodeClass, nullptr, MoveTemp(Customize));
		Spawner->DefaultMenuSignature.MenuName = FText::FromString(MenuName);
		// Only the category is converted; menu name, keywords and tooltip are shown as given.
		Spawner->DefaultMenuSignature.Category = FText::FromString(FEditorCategoryUtils::GetCategoryDisplayString(Category));
		Spawner->DefaultMenuSignature.Keywords = FText::FromString(Keywords);
		Spawner->DefaultMenuSignature.Tooltip = FText::FromString(Tooltip);
		return Spawner;
	}

	/** Skeleton and reinstancing classes are editing scaffolding, never menu owners. */
	bool IsScaffoldingClass(const UClass* Class)
	{
		// Case-sensitive prefix test: a class named "SKEL_Door" is skipped, one named "Skel_Door"
		// is kept.
		const FString Name = Class->GetName();
		return Name.StartsWith(TEXT("SKEL_"), ESearchCase::CaseSensitive) || Name.StartsWith(TEXT("REINST_"), ESearchCase::CaseSensitive) || Name.StartsWith(TEXT("TRASHCLASS_"), ESearchCase::CaseSensitive);
	}

	bool IsCastableClass(const UClass* Class)
	{
		// Deprecated, superseded or internal-only classes get no cast entry, whatever their
		// ancestors say.
		if (Class->HasAnyClassFlags(CLASS_Deprecated | CLASS_NewerVersionExists) || Class->GetBoolMetaData(TEXT("BlueprintInternalUseOnly")))
		{
			return false;
		}
		// Walks from the class up to the root, and the nearest class carrying a verdict wins.
		// Example: a class with no tags, whose parent says NotBlueprintType and whose grandparent
		// says Blueprintable, is not castable, because the parent is reached first.
		for (const UClass* Walk = Class; Walk; Walk = Walk->GetSuperClass())
		{
			// Positive tags are tested before NotBlueprintType on the same class, so a class
			// carrying both counts as castable.
			if (Walk->GetBoolMetaData(TEXT("BlueprintType")) || Walk->GetBoolMetaData(TEXT("IsBlueprintBase")) || Walk->GetBoolMetaData(TEXT("Blueprintable")))
			{
				return true;
			}
			if (Walk->GetBoolMetaData(TEXT("NotBlueprintType")))
			{
				return false;
			}
		}
		// Reached only when no class in the chain carries any of the four tags.
		return false;
	}

	UBlueprintNodeSpawner* MakeCastSpawner(UClass* TargetClass)
	{
		const FString Name = UK2Node_DynamicCast::GetClassDisplayName(TargetClass);
		// For a target whose display name is Character this gives "Cast To Character" under
		// Utilities|Casting, searchable by "cast convert Character".
		return MakeSpawner(UK2Node_DynamicCast::StaticClass(), FString::Printf(TEXT("Cast To %s"), *Name), TEXT("Utilities|Casting"), FString::Printf(TEXT("cast convert %s"), *Name),
			FString::Printf(TEXT("Tries to access the object as a %s; if it is one, the cast succeeds."), *Name),
			[TargetClass](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// TargetClass is captured by pointer, and every node this spawner makes gets it as
				// its cast target.
				CastChecked<UK2Node_DynamicCast>(NewNode)->TargetType = TargetClass;
			});
	}

	/** "Add Static Mesh Component": an Add Component node of a component class Blueprints may spawn, as the engine's menu names it. */
	UBlueprintNodeSpawner* MakeAddComponentSpawner(UClass* ComponentClass)
	{
		const FString* DisplayName = ComponentClass->FindMetaData(TEXT("DisplayName"));
		// DisplayName metadata wins. Otherwise the class name is spaced into words, so
		// StaticMeshComponent becomes "Static Mesh Component" and the entry reads "Add Static Mesh
		// Component".
		const FString Title = DisplayName ? *DisplayName : NameToDisplayString(ComponentClass->GetName(), false);
		return MakeSpawner(UK2Node_AddComponent::StaticClass(), FString::Printf(TEXT("Add %s"), *Title), TEXT("Components"), FString::Printf(TEXT("add component %s"), *Title),
			FString::Printf(TEXT("Adds a %s to the actor"), *Title),
			[ComponentClass](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				UK2Node_AddComponent* Node = CastChecked<UK2Node_AddComponent>(NewNode);
				// Points the node at a self-member function named AddComponent, so it resolves
				// against the class owning the graph. ComponentClass is recorded as the template
				// type to add.
				Node->FunctionReference.SetSelfMember(FName(TEXT("AddComponent")));
				Node->TemplateType = ComponentClass;
			});
	}

	bool IsSpawnableComponentClass(const UClass* Class)
	{
		// Presence of BlueprintSpawnableComponent is enough (its value is not read). Abstract and
		// deprecated classes are excluded even when tagged.
		return Class->HasMetaData(TEXT("BlueprintSpawnableComponent")) && !Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated);
	}

	bool IsCallable(const UFunction* Function)
	{
		// Callable or pure functions, minus delegate signatures and internal-only ones. A
		// BlueprintEvent that is also callable passes both this test and IsOverridableEvent, so
		// BuildClassEntry gives it a call entry and an event entry.
		return Function->HasAnyFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure) && !Function->HasAnyFunctionFlags(FUNC_Delegate | FUNC_MulticastDelegate)
			&& !Function->GetBoolMetaData(TEXT("BlueprintInternalUseOnly"));
	}

	bool IsOverridableEvent(const UFunction* Function)
	{
		// A function with a return property gets no event entry; only functions without one are
		// offered as events.
		return Function->HasAnyFunctionFlags(FUNC_BlueprintEvent) && !Function->HasAnyFunctionFlags(FUNC_Delegate | FUNC_MulticastDelegate)
			&& Function->GetReturnProperty() == nullptr && !Function->GetBoolMetaData(TEXT("BlueprintInternalUseOnly"));
	}

	UBlueprintNodeSpawner* MakeEventSpawner(UClass* OwnerClass, UFunction* Function)
	{
		// Event entries keep the display name as written ("Event BeginPlay", "Event ActorBeginOverlap").
		const FString* DisplayName = Function->FindMetaData(TEXT("DisplayName"));
		// An empty DisplayName counts as absent. A function named ReceiveHit without metadata
		// becomes "Receive Hit", and the entry reads "Event Receive Hit".
		const FString Name = (DisplayName && !DisplayName->IsEmpty()) ? *DisplayName : NameToDisplayString(Function->GetName(), false);
		const FString FunctionCategory = Function->GetMetaData(TEXT("Category"));
		// Only the name is captured, not the UFunction, and the event reference is built from name
		// plus OwnerClass.
		const FName FunctionName = Function->GetFName();
		// With Category metadata "Collision" the entry goes under "Add Event|Collision"; without
		// it, directly under "Add Event". Keywords and ToolTip metadata are passed through
		// unchanged.
		return MakeSpawner(UK2Node_Event::StaticClass(), FString::Printf(TEXT("Event %s"), *Name), FunctionCategory.IsEmpty() ? FString(TEXT("Add Event")) : FString::Printf(TEXT("Add Event|%s"), *FunctionCategory),
			Function->GetMetaData(TEXT("Keywords")), Function->GetMetaData(TEXT("ToolTip")),
			[OwnerClass, FunctionName](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				UK2Node_Event* EventNode = CastChecked<UK2Node_Event>(NewNode);
				// The event is referenced as an external member of the declaring class, and
				// bOverrideFunction marks the node as implementing that inherited function.
				EventNode->EventReference.SetExternalMember(FunctionName, OwnerClass);
				EventNode->bOverrideFunction = true;
			});
	}

	/** The Blueprint a graph belongs to (outer chain). */
	UBlueprint* FindOwningBlueprint(const UEdGraph* Graph)
	{
		// A null graph gives null; otherwise the nearest Blueprint among the graph's outers, or
		// null when there is none.
		return Graph ? Graph->GetTypedOuter<UBlueprint>() : nullptr;
	}

	/** Whether a node placed in NewNode's graph reaches members of OwnerClass as its own (no target needed). */
	bool IsInSelfScope(const UEdGraphNode* NewNode, const UClass* OwnerClass)
	{
		const UBlueprint* Blueprint = FindOwningBlueprint(NewNode->GetGraph());
		if (Blueprint == nullptr || OwnerClass == nullptr)
		{
			return false;
		}
		// Skeleton class first, then generated class, then parent class, so a Blueprint that was
		// never compiled still has a scope. Example: if that scope class derives from Pawn,
		// members of Pawn and Actor are self members, while members of Controller are not.
		const UClass* Scope = Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass ? Blueprint->GeneratedClass : Blueprint->ParentClass;
		return Scope && Scope->IsChildOf(OwnerClass);
	}

	UBlueprintNodeSpawner* MakeVariableSpawner(UBlueprint* Blueprint, const FBPVariableDescription& Variable, bool bGetter)
	{
		// Name and Guid are copied into the lambda by value, so the callback keeps no reference
		// into the Blueprint's NewVariables array.
		const FName VarName = Variable.VarName;
		const FGuid VarGuid = Variable.VarGuid;
		const FString Name = VarName.ToString();
		// A variable with no category is filed under "Variables|Default".
		const FString VarCategory = Variable.Category.IsEmpty() ? FString(TEXT("Default")) : Variable.Category.ToString();
		const FString* VarTooltip = Variable.FindMetaData(FName(TEXT("Tooltip")));
		// For a variable named Health the getter reads "Get Health" and the setter "Set Health".
		// The keyword is the raw variable name, and the tooltip is empty when there is no Tooltip
		// metadata.
		return MakeSpawner(bGetter ? UK2Node_VariableGet::StaticClass() : UK2Node_VariableSet::StaticClass(), FString::Printf(bGetter ? TEXT("Get %s") : TEXT("Set %s"), *Name),
			FString::Printf(TEXT("Variables|%s"), *VarCategory), VarName.ToString(), VarTooltip ? *VarTooltip : FString(),
			[Blueprint, VarName, VarGuid](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				UK2Node_Variable* VarNode = CastChecked<UK2Node_Variable>(NewNode);
				// Inside its own Blueprint or a child of it a variable is a self member; elsewhere it needs a target.
				if (FindOwningBlueprint(NewNode->GetGraph()) == Blueprint || Blueprint->GeneratedClass == nullptr || IsInSelfScope(NewNode, Blueprint->GeneratedClass))
				{
					VarNode->VariableReference.SetSelfMember(VarName, VarGuid);
				}
				else
				{
					VarNode->VariableReference.SetExternalMember(VarName, Blueprint->GeneratedClass, VarGuid);
				}
			});
	}

	/** The menu text of a property: its display name in words ("Max Walk Speed"). */
	FString GetPropertyMenuName(const FProperty* Property)
	{
		const FString* DisplayName = Property->FindMetaData(TEXT("DisplayName"));
		if (DisplayName && !DisplayName->IsEmpty())
		{
			return *DisplayName;
		}
		// Bool properties pass true, so a name such as bCanJump loses its leading b and reads "Can
		// Jump"; other names are only spaced, e.g. MaxWalkSpeed becomes "Max Walk Speed".
		return NameToDisplayString(Property->GetName(), Property->IsA(FBoolProperty::StaticClass()));
	}

	/** Get or Set of a Blueprint-visible native property. */
	UBlueprintNodeSpawner* MakeNativeVariableSpawner(UClass* OwnerClass, const FProperty* Property, bool bGetter)
	{
		const FName PropertyName = Property->GetFName();
		// The category joins "Variables" with the property's Category metadata via
		// BuildCategoryString. The keyword is the raw property name.
		return MakeSpawner(bGetter ? UK2Node_VariableGet::StaticClass() : UK2Node_VariableSet::StaticClass(), FString::Printf(bGetter ? TEXT("Get %s") : TEXT("Set %s"), *GetPropertyMenuName(Property)),
			FEditorCategoryUtils::BuildCategoryString(TEXT("Variables"), Property->GetMetaData(TEXT("Category"))), PropertyName.ToString(), Property->GetMetaData(TEXT("ToolTip")),
			[OwnerClass, PropertyName](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				UK2Node_Variable* VarNode = CastChecked<UK2Node_Variable>(NewNode);
				// Native properties are self-scoped only by class ancestry. A graph whose
				// Blueprint scope derives from OwnerClass uses a self reference. Any other graph,
				// including one with no owning Blueprint, gets an external reference to
				// OwnerClass.
				if (IsInSelfScope(NewNode, OwnerClass))
				{
					VarNode->VariableReference.SetSelfMember(PropertyName);
				}
				else
				{
					VarNode->VariableReference.SetExternalMember(PropertyName, OwnerClass);
				}
			});
	}

	/** A node of one of the dispatcher node classes for a multicast delegate property. */
	UBlueprintNodeSpawner* MakeDelegateSpawner(UClass* NodeClass, const TCHAR* MenuFormat, UClass* OwnerClass, const FProperty* Property)
	{
		const FName PropertyName = Property->GetFName();
		// MenuFormat takes one %s, filled with the property's menu name: "Bind Event to %s" with
		// OnDestroyed gives "Bind Event to On Destroyed", under "Event Dispatchers" plus the
		// Category metadata.
		return MakeSpawner(NodeClass, FString::Printf(MenuFormat, *GetPropertyMenuName(Property)), FEditorCategoryUtils::BuildCategoryString(TEXT("Event Dispatchers"), Property->GetMetaData(TEXT("Category"))),
			PropertyName.ToString(), Property->GetMetaData(TEXT("ToolTip")),
			[OwnerClass, PropertyName](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// Every node class AddDelegateSpawners passes shares this multicast-delegate base,
				// so one lambda serves bind, unbind, clear, assign and call.
				UK2Node_BaseMCDelegate* DelegateNode = CastChecked<UK2Node_BaseMCDelegate>(NewNode);
				if (IsInSelfScope(NewNode, OwnerClass))
				{
					DelegateNode->DelegateReference.SetSelfMember(PropertyName);
				}
				else
				{
					DelegateNode->DelegateReference.SetExternalMember(PropertyName, OwnerClass);
				}
			});
	}

	/** Bind, unbind, unbind all and assign (and call, when Blueprints may call it) for a delegate property. */
	void AddDelegateSpawners(UClass* OwnerClass, const FProperty* Property, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		// Four entries are always added, in this order; the OutList order decides where they
		// appear in the list for the class.
		OutList.Add(MakeDelegateSpawner(UK2Node_AddDelegate::StaticClass(), TEXT("Bind Event to %s"), OwnerClass, Property));
		OutList.Add(MakeDelegateSpawner(UK2Node_RemoveDelegate::StaticClass(), TEXT("Unbind Event from %s"), OwnerClass, Property));
		OutList.Add(MakeDelegateSpawner(UK2Node_ClearDelegate::StaticClass(), TEXT("Unbind all Events from %s"), OwnerClass, Property));
		OutList.Add(MakeDelegateSpawner(UK2Node_AssignDelegate::StaticClass(), TEXT("Assign %s"), OwnerClass, Property));
		// A dispatcher that is assignable but not BlueprintCallable gets bind, unbind, unbind-all
		// and assign entries but no Call entry.
		if (Property->HasAnyPropertyFlags(CPF_BlueprintCallable))
		{
			OutList.Add(MakeDelegateSpawner(UK2Node_CallDelegate::StaticClass(), TEXT("Call %s"), OwnerClass, Property));
		}
	}

	/** The getters, setters and dispatcher nodes of the properties a class declares itself. */
	void AddPropertySpawners(UClass* Class, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		// Only properties declared on Class itself; inherited ones are left to the entry of the
		// class that declares them.
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const FProperty* Property = *It;
			// BlueprintPrivate is tested for presence, so BlueprintPrivate="false" still hides the
			// property. BlueprintInternalUseOnly hides it only when it reads true.
			if (Property->HasMetaData(TEXT("BlueprintPrivate")) || Property->GetBoolMetaData(TEXT("BlueprintInternalUseOnly")))
			{
				continue;
			}
			// Multicast delegates are decided before the visibility test. An assignable one gets
			// dispatcher entries even without BlueprintVisible, and a non-assignable one gets
			// nothing, not even a getter.
			if (Property->IsA(FMulticastDelegateProperty::StaticClass()))
			{
				if (Property->HasAnyPropertyFlags(CPF_BlueprintAssignable))
				{
					AddDelegateSpawners(Class, Property, OutList);
				}
				continue;
			}
			if (!Property->HasAnyPropertyFlags(CPF_BlueprintVisible))
			{
				continue;
			}
			OutList.Add(MakeNativeVariableSpawner(Class, Property, true));
			// A visible but read-only property gets only its Get entry.
			if (!Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly))
			{
				OutList.Add(MakeNativeVariableSpawner(Class, Property, false));
			}
		}
	}

	/** An interface function as a message any object can be sent. */
	UBlueprintNodeSpawner* MakeMessageSpawner(const UFunction* Function)
	{
		UBlueprintFunctionNodeSpawner* Spawner = UBlueprintFunctionNodeSpawner::Create(UK2Node_Message::StaticClass(), Function);
		// The function spawner supplies the usual texts; only the menu name is suffixed, so
		// "Interact" becomes "Interact (Message)" and stays distinct from the call entry
		// BuildClassEntry adds for the same interface function.
		Spawner->DefaultMenuSignature.MenuName = FText::FromString(Spawner->DefaultMenuSignature.MenuName.ToString() + TEXT(" (Message)"));
		return Spawner;
	}

	UBlueprintNodeSpawner* MakePromotableOperatorSpawner(FName Operation)
	{
		const FString Name = NameToDisplayString(Operation.ToString(), false);
		// Operation names are spaced into words. An operation named Add gives the entry "Add" with
		// keywords "add operator math" under Utilities|Operators.
		return MakeSpawner(UK2Node_PromotableOperator::StaticClass(), Name, TEXT("Utilities|Operators"), FString::Printf(TEXT("%s operator math"), *Name.ToLower()), FString::Printf(TEXT("%s of the inputs, of any type that supports it"), *Name),
			[Operation](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// The captured name is what the new node is told to perform.
				CastChecked<UK2Node_PromotableOperator>(NewNode)->OperationName = Operation;
			});
	}

	UBlueprintNodeSpawner* MakeEnumSwitchSpawner(UEnum* Enum)
	{
		const FString Name = Enum->GetName();
		// Uses the raw enum object name, not a display name: an enum named EMovementMode gives
		// "Switch on EMovementMode" with keywords "switch enum case EMovementMode".
		return MakeSpawner(UK2Node_SwitchEnum::StaticClass(), FString::Printf(TEXT("Switch on %s"), *Name), TEXT("Utilities|FlowControl|Switch"), FString::Printf(TEXT("switch enum case %s"), *Name),
			TEXT("Selects an output that matches the input value"),
			[Enum](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// SetEnum is given the captured enum for every node this spawner makes.
				CastChecked<UK2Node_SwitchEnum>(NewNode)->SetEnum(Enum);
			});
	}

	/** One event per assignable delegate of a component the Blueprint adds. */
	/**
	 * The bound events of one object variable's class: "Add On Component Hit" for a component,
	 * "On Clicked (Play)" for a variable the Blueprint's kind adds (a widget).
	 */
	void AddBoundEventSpawnersFor(FName VariableName, UClass* VariableClass, bool bKindVariable, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		// Unlike AddPropertySpawners this iterator includes superclasses, so each assignable
		// delegate the class inherits gets its own entry for this variable.
		for (TFieldIterator<FProperty> It(VariableClass); It; ++It)
		{
			const FMulticastDelegateProperty* Delegate = CastField<FMulticastDelegateProperty>(*It);
			if (Delegate == nullptr || !Delegate->HasAnyPropertyFlags(CPF_BlueprintAssignable))
			{
				continue;
			}
			// The delegate is looked up again when the node is made: a Blueprint class may have been rebuilt since.
			const TWeakObjectPtr<UClass> OwnerClass(VariableClass);
			const FName DelegateName = Delegate->GetFName();
			// A component variable Mesh with OnComponentHit gives "Add On Component Hit". A kind
			// variable PlayButton with OnClicked gives "On Clicked (PlayButton)". Both go under
			// "Add Event for <variable>" joined with the delegate's Category metadata.
			const FString MenuName = bKindVariable ? FString::Printf(TEXT("%s (%s)"), *GetPropertyMenuName(Delegate), *VariableName.ToString())
												   : FString::Printf(TEXT("Add %s"), *GetPropertyMenuName(Delegate));
			OutList.Add(MakeSpawner(UK2Node_ComponentBoundEvent::StaticClass(), MenuName,
				FEditorCategoryUtils::BuildCategoryString(FString::Printf(TEXT("Add Event for %s"), *VariableName.ToString()), Delegate->GetMetaData(TEXT("Category"))), Delegate->GetName(), Delegate->GetMetaData(TEXT("ToolTip")),
				[VariableName, OwnerClass, DelegateName](UEdGraphNode* NewNode, bool bIsTemplateNode)
				{
					(void)bIsTemplateNode;
					const UClass* Class = OwnerClass.Get();
					// If the class was collected or no longer has a delegate of that name, Current
					// is null and is passed on as it is.
					const FMulticastDelegateProperty* Current = Class ? CastField<FMulticastDelegateProperty>(Class->FindPropertyByName(DelegateName)) : nullptr;
					CastChecked<UK2Node_ComponentBoundEvent>(NewNode)->InitializeComponentBoundEventParams(VariableName, Current);
				}));
		}
	}

	void AddComponentBoundEventSpawners(UBlueprint* Blueprint, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		if (Blueprint->SimpleConstructionScript)
		{
			// Component variables come from the construction script's nodes. Nodes without a
			// component class, and Blueprints without a construction script, add nothing.
			for (USCS_Node* SCSNode : Blueprint->SimpleConstructionScript->GetAllNodes())
			{
				if (SCSNode && SCSNode->ComponentClass)
				{
					AddBoundEventSpawnersFor(SCSNode->GetVariableName(), SCSNode->ComponentClass, false, OutList);
				}
			}
		}
		TArray<TPair<FName, UClass*>> KindVariables;
		// Each pair is a variable name and its class. Pairs with a null class are skipped, and the
		// rest use the parenthesised menu-name form.
		Blueprint->GetClassMemberVariables(KindVariables);
		for (const TPair<FName, UClass*>& Variable : KindVariables)
		{
			if (Variable.Value)
			{
				AddBoundEventSpawnersFor(Variable.Key, Variable.Value, true, OutList);
			}
		}
	}

	/** How the menus present the engine's standard macros; other macros go under "Macros". */
	struct FMacroMenuEntry
	{
		// Matched against the macro graph's name, ignoring case.
		const TCHAR* GraphName;
		const TCHAR* Category;
		const TCHAR* Keywords;
		const TCHAR* Tooltip;
	};

	// Looked up by graph name alone, so a macro graph named ForLoop in any Blueprint gets this
	// row's texts.
	const FMacroMenuEntry GMacroMenuEntries[] = {
		{ TEXT("ForEachLoop"), TEXT("Utilities|Array"), TEXT("foreach loop each array iterate"), TEXT("Executes the Loop Body once for each element of the array") },
		{ TEXT("ForEachLoopWithBreak"), TEXT("Utilities|Array"), TEXT("foreach loop each array iterate break"), TEXT("Executes the Loop Body once for each element of the array until Break is triggered") },
		{ TEXT("ReverseForEachLoop"), TEXT("Utilities|Array"), TEXT("foreach loop each array reverse backwards"), TEXT("Executes the Loop Body once for each element of the array, last element first") },
		{ TEXT("ForLoop"), TEXT("Utilities|Flow Control"), TEXT("for loop index"), TEXT("Executes the Loop Body once for each index from First Index to Last Index, inclusive") },
		{ TEXT("ForLoopWithBreak"), TEXT("Utilities|Flow Control"), TEXT("for loop index break"), TEXT("Executes the Loop Body once for each index from First Index to Last Index until Break is triggered") },
		{ TEXT("WhileLoop"), TEXT("Utilities|Flow Control"), TEXT("while loop condition"), TEXT("Executes the Loop Body as long as Condition is true") },
		{ TEXT("DoOnce"), TEXT("Utilities|Flow Control"), TEXT("once single"), TEXT("Passes execution through once until Reset is triggered") },
		{ TEXT("DoN"), TEXT("Utilities|Flow Control"), TEXT("do n times count"), TEXT("Passes execution through N times until Reset is triggered") },
		{ TEXT("Gate"), TEXT("Utilities|Flow Control"), TEXT("gate open close toggle"), TEXT("Passes execution through while open; Open, Close and Toggle change its state") },
		{ TEXT("FlipFlop"), TEXT("Utilities|Flow Control"), TEXT("flip flop toggle alternate"), TEXT("Alternates between the A and B outputs each time it is executed") },
		{ TEXT("IsValid"), TEXT("Utilities"), TEXT("valid null check"), TEXT("Tests whether the object is valid") },
		{ TEXT("IsValidClass"), TEXT("Utilities"), TEXT("valid null check class"), TEXT("Tests whether the class is valid") },
		{ TEXT("IncrementInt"), TEXT("Math|Integer"), TEXT("increment ++ add one"), TEXT("Adds one to the integer variable and returns the new value") },
		{ TEXT("DecrementInt"), TEXT("Math|Integer"), TEXT("decrement -- subtract one"), TEXT("Subtracts one from the integer variable and returns the new value") },
		{ TEXT("IncrementFloat"), TEXT("Math|Float"), TEXT("increment ++ add one"), TEXT("Adds one to the float variable and returns the new value") },
		{ TEXT("DecrementFloat"), TEXT("Math|Float"), TEXT("decrement -- subtract one"), TEXT("Subtracts one from the float variable and returns the new value") },
	};

	UBlueprintNodeSpawner* MakeMacroSpawner(UEdGraph* MacroGraph)
	{
		const FString GraphName = MacroGraph->GetName();
		const FMacroMenuEntry* Entry = nullptr;
		// Linear search where the first match wins; a graph named "forloop" matches the ForLoop
		// row.
		for (const FMacroMenuEntry& Candidate : GMacroMenuEntries)
		{
			if (GraphName.Equals(Candidate.GraphName, ESearchCase::IgnoreCase))
			{
				Entry = &Candidate;
				break;
			}
		}
		// The menu name is always the spaced graph name, e.g. ForEachLoopWithBreak becomes "For
		// Each Loop With Break". A graph without a row goes under "Macros" with empty keywords and
		// tooltip.
		return MakeSpawner(UK2Node_MacroInstance::StaticClass(), NameToDisplayString(GraphName, false), Entry ? Entry->Category : TEXT("Macros"), Entry ? Entry->Keywords : TEXT(""), Entry ? Entry->Tooltip : TEXT(""),
			[MacroGraph](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// The graph is captured by raw pointer and set on every macro node this spawner
				// makes.
				CastChecked<UK2Node_MacroInstance>(NewNode)->SetMacroGraph(MacroGraph);
			});
	}

	UBlueprintNodeSpawner* MakeDispatcherCallSpawner(UBlueprint* Blueprint, UEdGraph* SignatureGraph)
	{
		// A dispatcher is named after its signature graph, so a graph named OnDied gives "Call
		// OnDied" under Event Dispatchers.
		const FName DispatcherName = SignatureGraph->GetFName();
		return MakeSpawner(UK2Node_CallDelegate::StaticClass(), FString::Printf(TEXT("Call %s"), *DispatcherName.ToString()), TEXT("Event Dispatchers"), DispatcherName.ToString(),
			FString::Printf(TEXT("Calls every event bound to %s"), *DispatcherName.ToString()),
			[Blueprint, DispatcherName](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				UK2Node_CallDelegate* CallNode = CastChecked<UK2Node_CallDelegate>(NewNode);
				// Unlike Blueprint variables there is no ancestry check here. A graph in a child
				// Blueprint gets an external reference to this Blueprint's generated class, while
				// a Blueprint with no generated class yet always uses a self reference.
				if (FindOwningBlueprint(NewNode->GetGraph()) == Blueprint || Blueprint->GeneratedClass == nullptr)
				{
					CallNode->DelegateReference.SetSelfMember(DispatcherName);
				}
				else
				{
					CallNode->DelegateReference.SetExternalMember(DispatcherName, Blueprint->GeneratedClass);
				}
			});
	}

	/** Bind, unbind, unbind all and assign for a dispatcher the Blueprint declares. */
	void AddDispatcherBindingSpawners(UBlueprint* Blueprint, UEdGraph* SignatureGraph, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		const FName DispatcherName = SignatureGraph->GetFName();
		const FString Name = DispatcherName.ToString();
		struct FBinding
		{
			UClass* NodeClass;
			const TCHAR* Format;
		};
		// The same four node kinds and order that native dispatchers get. The Call entry comes
		// from MakeDispatcherCallSpawner, and these entries have an empty tooltip.
		const FBinding Bindings[] = {{UK2Node_AddDelegate::StaticClass(), TEXT("Bind Event to %s")}, {UK2Node_RemoveDelegate::StaticClass(), TEXT("Unbind Event from %s")},
			{UK2Node_ClearDelegate::StaticClass(), TEXT("Unbind all Events from %s")}, {UK2Node_AssignDelegate::StaticClass(), TEXT("Assign %s")}};
		for (const FBinding& Binding : Bindings)
		{
			OutList.Add(MakeSpawner(Binding.NodeClass, FString::Printf(Binding.Format, *Name), TEXT("Event Dispatchers"), Name, FString(),
				[Blueprint, DispatcherName](UEdGraphNode* NewNode, bool bIsTemplateNode)
				{
					(void)bIsTemplateNode;
					UK2Node_BaseMCDelegate* DelegateNode = CastChecked<UK2Node_BaseMCDelegate>(NewNode);
					// Same scoping rule as the Call entry: self reference in the declaring
					// Blueprint or before it has a generated class, external otherwise.
					if (FindOwningBlueprint(NewNode->GetGraph()) == Blueprint || Blueprint->GeneratedClass == nullptr)
					{
						DelegateNode->DelegateReference.SetSelfMember(DispatcherName);
					}
					else
					{
						DelegateNode->DelegateReference.SetExternalMember(DispatcherName, Blueprint->GeneratedClass);
					}
				}));
		}
	}

	/** Make and break nodes of a Blueprint-visible struct without native make/break functions. */
	void AddStructSpawners(UScriptStruct* Struct, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		// The struct display name fills every text of all three entries.
		const FString Name = UK2Node_StructOperation::GetStructDisplayName(Struct);
		// HasNativeMake and HasNativeBreak are tested for presence only. A struct tagged with both
		// gets just "Set members in X", which is added in every case.
		if (!Struct->HasMetaData(TEXT("HasNativeMake")))
		{
			OutList.Add(MakeSpawner(UK2Node_MakeStruct::StaticClass(), FString::Printf(TEXT("Make %s"), *Name), TEXT("Utilities|Struct"), FString::Printf(TEXT("construct build %s"), *Name), FString::Printf(TEXT("Adds a node that creates a '%s' from its members"), *Name),
				[Struct](UEdGraphNode* NewNode, bool bIsTemplateNode)
				{
					(void)bIsTemplateNode;
					CastChecked<UK2Node_MakeStruct>(NewNode)->StructType = Struct;
				}));
		}
		OutList.Add(MakeSpawner(UK2Node_SetFieldsInStruct::StaticClass(), FString::Printf(TEXT("Set members in %s"), *Name), TEXT("Utilities|Struct"), FString::Printf(TEXT("set members %s"), *Name), FString::Printf(TEXT("Adds a node that sets the members of a '%s'"), *Name),
			[Struct](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				CastChecked<UK2Node_SetFieldsInStruct>(NewNode)->StructType = Struct;
			}));
		if (!Struct->HasMetaData(TEXT("HasNativeBreak")))
		{
			OutList.Add(MakeSpawner(UK2Node_BreakStruct::StaticClass(), FString::Printf(TEXT("Break %s"), *Name), TEXT("Utilities|Struct"), FString::Printf(TEXT("split members %s"), *Name), FString::Printf(TEXT("Adds a node that breaks a '%s' into its member fields"), *Name),
				[Struct](UEdGraphNode* NewNode, bool bIsTemplateNode)
				{
					(void)bIsTemplateNode;
					CastChecked<UK2Node_BreakStruct>(NewNode)->StructType = Struct;
				}));
		}
	}

	UBlueprintNodeSpawner* MakeBlueprintFunctionSpawner(UBlueprint* Blueprint, UEdGraph* FunctionGraph)
	{
		const FName FunctionName = FunctionGraph->GetFName();
		if (Blueprint->GeneratedClass)
		{
			// A compiled function declared on the generated class itself gets the standard
			// function spawner; ExcludeSuper keeps an inherited function of the same name from
			// being chosen.
			if (UFunction* Compiled = Blueprint->GeneratedClass->FindFunctionByName(FunctionName, EIncludeSuperFlag::ExcludeSuper))
			{
				return UBlueprintFunctionNodeSpawner::Create(Compiled);
			}
		}
		// Not compiled yet: the node resolves the function by name once the class has it.
		return MakeSpawner(UK2Node_CallFunction::StaticClass(), NameToDisplayString(FunctionName.ToString(), false), TEXT("Default"), FString(), FString(),
			[FunctionName](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// This fallback entry sits under "Default" with empty keywords and tooltip, and
				// the node refers to the function as a self member by name.
				CastChecked<UK2Node_CallFunction>(NewNode)->FunctionReference.SetSelfMember(FunctionName);
			});
	}
}

namespace BlueprintActionDatabasePrivate
{
	UBlueprintNodeSpawner* MakeInputKeySpawner(const FKey& Key)
	{
		const FString Name = Key.GetDisplayName().ToString();
		// The menu name is the key's display name and the keyword uses the key's raw name. The
		// category comes from UK2Node_InputKey for each key.
		return MakeSpawner(UK2Node_InputKey::StaticClass(), Name, UK2Node_InputKey::GetKeyMenuCategory(Key), FString::Printf(TEXT("input key %s"), *Key.ToString()),
			FString::Printf(TEXT("Events for when the %s key is pressed or released."), *Name),
			[Key](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// The key is copied into the lambda and assigned to every node made.
				CastChecked<UK2Node_InputKey>(NewNode)->InputKey = Key;
			});
	}

	/** An action or axis event of one mapping name; Bind sets the name on the new node. */
	UBlueprintNodeSpawner* MakeInputMappingSpawner(UClass* NodeClass, FName MappingName, const TCHAR* Category, const TCHAR* Kind, const FString& Tooltip,
		TFunction<void(UEdGraphNode*, FName)> Bind)
	{
		// The menu name is the raw mapping name; a mapping Jump gives keywords "input action
		// Jump", and an axis MoveForward gives "input axis MoveForward".
		return MakeSpawner(NodeClass, MappingName.ToString(), Category, FString::Printf(TEXT("input %s %s"), Kind, *MappingName.ToString()), Tooltip,
			[MappingName, Bind](UEdGraphNode* NewNode, bool bIsTemplateNode)
			{
				(void)bIsTemplateNode;
				// Bind is copied into each spawner's lambda and lives as long as the spawner. The
				// two callers pass capture-less lambdas.
				Bind(NewNode, MappingName);
			});
	}

	UBlueprintNodeSpawner* MakeInputActionSpawner(FName ActionName)
	{
		return MakeInputMappingSpawner(UK2Node_InputAction::StaticClass(), ActionName, TEXT("Input|Action Events"), TEXT("action"),
			FString::Printf(TEXT("Event for when the keys bound to input action %s are pressed or released."), *ActionName.ToString()),
			[](UEdGraphNode* NewNode, FName Name) { CastChecked<UK2Node_InputAction>(NewNode)->InputActionName = Name; });
	}

	UBlueprintNodeSpawner* MakeInputAxisSpawner(FName AxisName)
	{
		return MakeInputMappingSpawner(UK2Node_InputAxisEvent::StaticClass(), AxisName, TEXT("Input|Axis Events"), TEXT("axis"),
			FString::Printf(TEXT("Event that provides the current value of the %s axis once per frame when input is enabled for the containing actor."), *AxisName.ToString()),
			[](UEdGraphNode* NewNode, FName Name) { CastChecked<UK2Node_InputAxisEvent>(NewNode)->Initialize(Name); });
	}

	/** The input event node classes offer one entry per key, per action mapping and per axis mapping. */
	void AddInputEventSpawners(const UClass* Class, TArray<UBlueprintNodeSpawner*>& OutList)
	{
		// Matched by exact class identity, so a subclass of one of these node classes gets no
		// input entries from here.
		if (Class == UK2Node_InputKey::StaticClass())
		{
			TArray<FKey> Keys;
			EKeys::GetAllKeys(Keys);
			for (const FKey& Key : Keys)
			{
				// Axis keys give values every frame, not presses: they have no key event.
				if (!Key.IsAxis1D())
				{
					OutList.Add(MakeInputKeySpawner(Key));
				}
			}
		}
		else if (Class == UK2Node_InputAction::StaticClass())
		{
			TArray<FName> ActionNames;
			// Mapping names are read when the entry is built. BuildAll reloads the input config
			// just before, and later mapping edits appear once this node class's entry is rebuilt
			// by RefreshClassActions or RefreshAll.
			UInputSettings::GetInputSettings()->GetActionNames(ActionNames);
			for (const FName ActionName : ActionNames)
			{
				OutList.Add(MakeInputActionSpawner(ActionName));
			}
		}
		else if (Class == UK2Node_InputAxisEvent::StaticClass())
		{
			TArray<FName> AxisNames;
			UInputSettings::GetInputSettings()->GetAxisNames(AxisNames);
			for (const FName AxisName : AxisNames)
			{
				OutList.Add(MakeInputAxisSpawner(AxisName));
			}
		}
	}
}

using namespace BlueprintActionDatabasePrivate;

// Created by the first Get; TryGet never creates it and returns null until then.
static FBlueprintActionDatabase* GActionDatabase = nullptr;

// Reports every spawner in the registry lists and in RetiredSpawners. Retired spawners therefore
// stay alive for collection until the ticker releases them.
void FBlueprintActionDatabase::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (auto& Entry : ActionRegistry)
	{
		Collector.AddReferencedObjects(Entry.Value);
	}
	Collector.AddReferencedObjects(RetiredSpawners);
}

FBlueprintActionDatabase& FBlueprintActionDatabase::Get()
{
	// The constructor registers the object and package callbacks, so they exist only from the
	// first Get on.
	if (GActionDatabase == nullptr)
	{
		GActionDatabase = new FBlueprintActionDatabase();
	}
	return *GActionDatabase;
}

FBlueprintActionDatabase* FBlueprintActionDatabase::TryGet()
{
	return GActionDatabase;
}

FBlueprintActionDatabase::FBlueprintActionDatabase()
{
	FCoreUObjectDelegates::GetOnObjectCreated().AddLambda([this](UObject* Object)
		{
			// Ignored before the first build, because BuildAll finds every loaded Blueprint
			// anyway. Class default objects are skipped, and AddUnique keeps each Blueprint queued
			// once however often it is reported.
			if (bBuilt && Object && Object->IsA(UBlueprint::StaticClass()) && !Object->HasAnyFlags(RF_ClassDefaultObject))
			{
				PendingBlueprints.AddUnique(Object);
			}
		});
	FCoreUObjectDelegates::GetOnObjectDestroyed().AddLambda([this](UObject* Object)
		{
			// A destroyed object with an entry has it retired right away. Its queue slot is
			// dropped even before the first build.
			if (bBuilt && Object && ActionRegistry.Contains(Object))
			{
				ClearAssetActions(Object);
			}
			PendingBlueprints.Remove(Object);
		});
	FCoreUObjectDelegates::GetOnPackageLoaded().AddLambda([this](UPackage* Package)
		{
			if (!bBuilt || Package == nullptr)
			{
				return;
			}
			// The false flag limits the walk to objects directly inside the package; each
			// Blueprint found is queued for the next GetAllActions.
			ForEachObjectWithOuter(Package, [this](UObject* Inner)
				{
					if (Inner->IsA(UBlueprint::StaticClass()))
					{
						PendingBlueprints.AddUnique(Inner);
					}
				}, false);
		});
	// The ticker runs between requests, when no handler is still walking a list it took.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("FBlueprintActionDatabase"), 0.0f, [this](float)
		{
			// Runs every core tick (zero delay) and returns true to stay registered; with nothing
			// retired the release returns at once.
			ReleaseRetiredSpawners();
			return true;
		});
}

FBlueprintActionDatabase::~FBlueprintActionDatabase() = default;

TArray<TPair<FName, FBlueprintActionDatabase::FActionProvider>>& FBlueprintActionDatabase::GetProviders()
{
	// A function-local static, so providers can register before the database exists and survive
	// every rebuild.
	static TArray<TPair<FName, FActionProvider>> Providers;
	return Providers;
}

void FBlueprintActionDatabase::RegisterActionProvider(FName ProviderName, FActionProvider Provider)
{
	TArray<TPair<FName, FActionProvider>>& Providers = GetProviders();
	// Looks up an existing provider of the same name to replace it in place, which keeps its
	// position in the order BuildAll calls providers.
	const int32 Existing = Providers.IndexOfByPredicate([ProviderName](const TPair<FName, FActionProvider>& Entry) { return Entry.Key == ProviderName; });
	if (Existing != INDEX_NONE)
	{
		Providers[Existing].Value = Provider;
	}
	else
	{
		Providers.Add(TPair<FName, FActionProvider>(ProviderName, Provider));
	}
	// If the registry is already built, the new or replaced provider runs at once against it;
	// otherwise BuildAll will call it. Entries added earlier by a replaced provider stay in the
	// registry.
	if (GActionDatabase && GActionDatabase->bBuilt && Provider)
	{
		Provider(GActionDatabase->ActionRegistry);
	}
}

void FBlueprintActionDatabase::UnregisterActionProvider(FName ProviderName)
{
	// Removes only the callback; entries it already added stay until they are refreshed or
	// RefreshAll runs.
	GetProviders().RemoveAll([ProviderName](const TPair<FName, FActionProvider>& Entry) { return Entry.Key == ProviderName; });
}

const TArray<FString>& FBlueprintActionDatabase::GetStandardMacroLibraryPaths()
{
	// BuildAll loads these first, so their macro graphs are among the Blueprints
	// AddLoadedBlueprintActions walks.
	static const TArray<FString> Paths = {
		TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros"),
		TEXT("/Engine/EditorBlueprintResources/ActorMacros.ActorMacros"),
		TEXT("/Engine/EditorBlueprintResources/ActorComponentMacros.ActorComponentMacros"),
	};
	return Paths;
}

const FBlueprintActionDatabase::FActionRegistry& FBlueprintActionDatabase::GetAllActions()
{
	// The first call builds everything; later calls rebuild only the queued Blueprints, so a
	// request pays just for what changed since the last one.
	if (!bBuilt)
	{
		BuildAll();
	}
	else if (PendingBlueprints.Num() > 0)
	{
		ProcessPendingBlueprints();
	}
	return ActionRegistry;
}

int32 FBlueprintActionDatabase::GetNumActions()
{
	int32 Count = 0;
	// Goes through GetAllActions, so counting may trigger the full build or the pending refresh.
	for (const TPair<FObjectKey, FActionList>& Entry : GetAllActions())
	{
		Count += Entry.Value.Num();
	}
	return Count;
}

void FBlueprintActionDatabase::RetireEntry(const FObjectKey& Key)
{
	// Copies the old spawners into RetiredSpawners but leaves the registry entry for the caller to
	// replace or remove. A key with no entry adds nothing.
	if (const FActionList* Old = ActionRegistry.Find(Key))
	{
		RetiredSpawners.Append(*Old);
	}
}

void FBlueprintActionDatabase::ReleaseRetiredSpawners()
{
	if (RetiredSpawners.Num() == 0)
	{
		return;
	}
	TArray<UObject*> Objects;
	Objects.Reserve(RetiredSpawners.Num());
	for (UBlueprintNodeSpawner* Spawner : RetiredSpawners)
	{
		Objects.Add(Spawner);
	}
	// The array is emptied before the release call, so the collector no longer sees these spawners
	// and anything retired during the release waits for the next tick.
	RetiredSpawners.Reset();
	ReleaseRetiredObjects(Objects);
}

void FBlueprintActionDatabase::RefreshAll()
{
	// Every current spawner is retired rather than freed, since a handler may still be walking a
	// list it took.
	for (const TPair<FObjectKey, FActionList>& Entry : ActionRegistry)
	{
		RetiredSpawners.Append(Entry.Value);
	}
	ActionRegistry.Empty();
	// Queued Blueprints are dropped because the full pass below covers every loaded Blueprint.
	PendingBlueprints.Empty();
	// Clearing bBuilt first lets BuildAll run; during the rebuild the object callbacks and
	// RegisterActionProvider stay idle, while RefreshAssetActions still works because bBuilding is
	// set.
	bBuilt = false;
	BuildAll();
}

void FBlueprintActionDatabase::BuildAll()
{
	// Re-entry guard: if something during the build calls GetAllActions again, that call returns
	// the partly built registry instead of starting over.
	if (bBuilding)
	{
		return;
	}
	bBuilding = true;
	// The macro libraries load as packages; their Blueprints are picked up with the others below.
	for (const FString& Path : GetStandardMacroLibraryPaths())
	{
		// Failures to load are silent; a missing library simply adds no macros.
		LoadObject<UBlueprint>(nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}
	AddNodeClassActions();
	// The input event entries follow the project's current input mappings.
	UInputSettings::GetInputSettings()->LoadConfig();
	AddAllClassActions();
	AddStructActions();
	AddEnumActions();
	AddLoadedBlueprintActions();
	for (const TPair<FName, FActionProvider>& Provider : GetProviders())
	{
		Provider.Value(ActionRegistry);
	}
	// Anything queued before this point is covered by the full pass that just ran.
	PendingBlueprints.Empty();
	bBuilt = true;
	bBuilding = false;
}

void FBlueprintActionDatabase::AddNodeClassActions()
{
	for (const FNodeClassAction& Action : GNodeClassActions)
	{
		UClass* NodeClass = Action.StaticClassFn();
		// FindOrAdd followed by Add appends, so a node class collects one spawner per row that
		// names it.
		ActionRegistry.FindOrAdd(NodeClass).Add(MakeSpawner(NodeClass, Action.MenuName, Action.Category, Action.Keywords, Action.Tooltip));
	}
	// All operator entries share the operator node class's list, one per name GetOperatorNames
	// returns.
	FActionList& Operators = ActionRegistry.FindOrAdd(UK2Node_PromotableOperator::StaticClass());
	for (const FName& Operation : UK2Node_PromotableOperator::GetOperatorNames())
	{
		Operators.Add(MakePromotableOperatorSpawner(Operation));
	}
}

void FBlueprintActionDatabase::AddAllClassActions()
{
	TArray<UObject*> Classes;
	// The true flag includes derived class types, so Blueprint-generated classes are found too and
	// are then filtered out below.
	GetObjectsOfClass(UClass::StaticClass(), Classes, true);
	for (UObject* Object : Classes)
	{
		UClass* Class = static_cast<UClass*>(Object);
		// Blueprint-generated classes are covered by their Blueprint's entry (RefreshClassActions
		// redirects there as well); scaffolding classes are skipped.
		if (Class->ClassGeneratedBy != nullptr || IsScaffoldingClass(Class))
		{
			continue;
		}
		FActionList List;
		BuildClassEntry(Class, List);
		// A class with nothing to offer gets no key at all.
		if (List.Num() > 0)
		{
			ActionRegistry.Add(Class, MoveTemp(List));
		}
	}
}

void FBlueprintActionDatabase::BuildClassEntry(UClass* Class, FActionList& OutList)
{
	// A single function can add both a call entry and an event entry.
	for (UFunction* Function : Class->GetFunctions())
	{
		if (Function == nullptr)
		{
			continue;
		}
		if (IsCallable(Function))
		{
			OutList.Add(UBlueprintFunctionNodeSpawner::Create(Function));
		}
		if (IsOverridableEvent(Function))
		{
			OutList.Add(MakeEventSpawner(Class, Function));
		}
	}
	// Interface classes also get one message entry per callable function, on top of the call
	// entries added above.
	if (Class->HasAnyClassFlags(CLASS_Interface))
	{
		for (UFunction* Function : Class->GetFunctions())
		{
			if (Function && IsCallable(Function))
			{
				OutList.Add(MakeMessageSpawner(Function));
			}
		}
	}
	AddPropertySpawners(Class, OutList);
	// Adds entries only when Class is one of the three input node classes.
	AddInputEventSpawners(Class, OutList);
	if (IsCastableClass(Class))
	{
		OutList.Add(MakeCastSpawner(Class));
	}
	if (IsSpawnableComponentClass(Class))
	{
		OutList.Add(MakeAddComponentSpawner(Class));
	}
}

void FBlueprintActionDatabase::AddStructActions()
{
	TArray<UObject*> Structs;
	GetObjectsOfClass(UScriptStruct::StaticClass(), Structs, true);
	for (UObject* Object : Structs)
	{
		UScriptStruct* Struct = static_cast<UScriptStruct*>(Object);
		// BlueprintType must read true and BlueprintInternalUseOnly must not.
		if (!Struct->GetBoolMetaData(TEXT("BlueprintType")) || Struct->GetBoolMetaData(TEXT("BlueprintInternalUseOnly")))
		{
			continue;
		}
		FActionList List;
		AddStructSpawners(Struct, List);
		if (List.Num() > 0)
		{
			ActionRegistry.Add(Struct, MoveTemp(List));
		}
	}
}

void FBlueprintActionDatabase::AddEnumActions()
{
	TArray<UObject*> Enums;
	GetObjectsOfClass(UEnum::StaticClass(), Enums, true);
	for (UObject* Object : Enums)
	{
		UEnum* Enum = static_cast<UEnum*>(Object);
		if (Enum->GetBoolMetaData(TEXT("BlueprintType")) && !Enum->GetBoolMetaData(TEXT("BlueprintInternalUseOnly")))
		{
			// Each qualifying enum gets one Switch entry filed under the enum itself.
			ActionRegistry.FindOrAdd(Enum).Add(MakeEnumSwitchSpawner(Enum));
		}
	}
}

void FBlueprintActionDatabase::AddLoadedBlueprintActions()
{
	TArray<UObject*> Blueprints;
	GetObjectsOfClass(UBlueprint::StaticClass(), Blueprints, true);
	// Macro libraries first, in the order the menus list them.
	Blueprints.StableSort([](const UObject& A, const UObject& B)
		{
			const bool bAMacros = static_cast<const UBlueprint&>(A).BlueprintType == BPTYPE_MacroLibrary;
			const bool bBMacros = static_cast<const UBlueprint&>(B).BlueprintType == BPTYPE_MacroLibrary;
			// Macro libraries sort ahead of everything else; StableSort keeps the found order
			// inside each group.
			return bAMacros && !bBMacros;
		});
	for (UObject* Object : Blueprints)
	{
		// Works during the build because RefreshAssetActions accepts calls while bBuilding is set.
		RefreshAssetActions(Object);
	}
}

void FBlueprintActionDatabase::ProcessPendingBlueprints()
{
	// The queue is moved out first, so Blueprints queued during these refreshes wait for the next
	// request instead of changing the array being walked.
	TArray<UObject*> Pending = MoveTemp(PendingBlueprints);
	PendingBlueprints.Reset();
	for (UObject* Object : Pending)
	{
		// Objects that are no longer valid are skipped; those destroyed already lost their entry
		// in the destroy callback.
		if (IsValid(Object))
		{
			RefreshAssetActions(Object);
		}
	}
}

void FBlueprintActionDatabase::BuildBlueprintEntry(UBlueprint* Blueprint, FActionList& OutList)
{
	// Macro entries come first, and they are the only entries a macro library gets.
	for (UEdGraph* MacroGraph : Blueprint->MacroGraphs)
	{
		if (MacroGraph)
		{
			OutList.Add(MakeMacroSpawner(MacroGraph));
		}
	}
	if (Blueprint->BlueprintType == BPTYPE_MacroLibrary)
	{
		return;
	}
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		// Every Blueprint variable gets both Get and Set entries, with no read-only check.
		OutList.Add(MakeVariableSpawner(Blueprint, Variable, true));
		OutList.Add(MakeVariableSpawner(Blueprint, Variable, false));
	}
	for (UEdGraph* SignatureGraph : Blueprint->DelegateSignatureGraphs)
	{
		if (SignatureGraph)
		{
			OutList.Add(MakeDispatcherCallSpawner(Blueprint, SignatureGraph));
			AddDispatcherBindingSpawners(Blueprint, SignatureGraph, OutList);
		}
	}
	AddComponentBoundEventSpawners(Blueprint, OutList);
	// Message entries for a Blueprint interface need its generated class, so an uncompiled
	// interface has none.
	if (Blueprint->BlueprintType == BPTYPE_Interface && Blueprint->GeneratedClass)
	{
		for (UFunction* Function : Blueprint->GeneratedClass->GetFunctions())
		{
			if (Function && IsCallable(Function))
			{
				OutList.Add(MakeMessageSpawner(Function));
			}
		}
	}
	for (UEdGraph* FunctionGraph : Blueprint->FunctionGraphs)
	{
		// The construction script graph is not offered as a callable function.
		if (FunctionGraph && FunctionGraph->GetFName() != UEdGraphSchema_K2::FN_UserConstructionScript)
		{
			OutList.Add(MakeBlueprintFunctionSpawner(Blueprint, FunctionGraph));
		}
	}
	// A cast entry to the Blueprint's own class is added once a valid generated class exists.
	if (Blueprint->GeneratedClass && IsValid(Blueprint->GeneratedClass))
	{
		OutList.Add(MakeCastSpawner(Blueprint->GeneratedClass));
	}
}

void FBlueprintActionDatabase::RefreshAssetActions(UObject* AssetObject)
{
	if (AssetObject == nullptr)
	{
		return;
	}
	// Before any build the call does nothing; during BuildAll it passes so
	// AddLoadedBlueprintActions can fill the registry.
	if (!bBuilt && !bBuilding)
	{
		// Nothing cached yet: the first GetAllActions builds everything, this asset included.
		return;
	}
	UBlueprint* Blueprint = Cast<UBlueprint>(AssetObject);
	// Non-Blueprints, invalid Blueprints and class default objects lose any entry they had.
	if (Blueprint == nullptr || !IsValid(Blueprint) || Blueprint->HasAnyFlags(RF_ClassDefaultObject))
	{
		ClearAssetActions(AssetObject);
		return;
	}
	FActionList List;
	BuildBlueprintEntry(Blueprint, List);
	// The old spawners are retired before the key is overwritten or removed. A Blueprint that now
	// offers nothing loses its key entirely.
	RetireEntry(AssetObject);
	if (List.Num() > 0)
	{
		ActionRegistry.Add(AssetObject, MoveTemp(List));
	}
	else
	{
		ActionRegistry.Remove(AssetObject);
	}
}

void FBlueprintActionDatabase::DeferAssetRefresh(UObject* AssetObject)
{
	// Queues the asset for the next GetAllActions; before the first build it does nothing because
	// the build covers every loaded Blueprint.
	if (bBuilt && AssetObject)
	{
		PendingBlueprints.AddUnique(AssetObject);
	}
}

void FBlueprintActionDatabase::RefreshClassActions(UClass* Class)
{
	if (Class == nullptr || (!bBuilt && !bBuilding))
	{
		return;
	}
	// A Blueprint-generated class is refreshed through its Blueprint's entry, so only native
	// classes get a class entry here.
	if (UBlueprint* Blueprint = Cast<UBlueprint>(Class->ClassGeneratedBy))
	{
		RefreshAssetActions(Blueprint);
		return;
	}
	FActionList List;
	BuildClassEntry(Class, List);
	// Same order as for assets: build the new list, retire the old one, then replace the key, or
	// remove it when the class now offers nothing.
	RetireEntry(Class);
	if (List.Num() > 0)
	{
		ActionRegistry.Add(Class, MoveTemp(List));
	}
	else
	{
		ActionRegistry.Remove(Class);
	}
}

void FBlueprintActionDatabase::ClearAssetActions(UObject* AssetObject)
{
	// Retire first, then drop the key; an object without an entry changes nothing.
	RetireEntry(AssetObject);
	ActionRegistry.Remove(AssetObject);
}
