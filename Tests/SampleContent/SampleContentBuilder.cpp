/*
 * Builds Blueprint assets without an editor session: three macro libraries under /Engine/, and
 * demo Blueprints plus a user enum and struct under /Game/. It can also reload those assets and
 * save them again. Each public entry point clears the shared first-error string, then runs builder
 * helpers that create packages, graphs, nodes and links. It compiles the results and saves through
 * SaveAsset only while no error has been recorded. The helpers do not stop on failure: a failed
 * lookup records its message through Fail and returns null, and most later helpers pass that null
 * on quietly. InitializeWorld must run before any build so that the two mount points resolve to
 * directories. BuildInheritanceAndTypes loads BP_DemoActor, which BuildDemoBlueprints creates and
 * saves.
 */
#include "SampleContentBuilder.h"
#include "SorvanTestGraphs.h"

#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "K2Node_AssignmentStatement.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_SwitchInteger.h"
#include "K2Node_Timeline.h"
#include "Engine/TimelineTemplate.h"
#include "K2Node_TemporaryVariable.h"
#include "K2Node_Tunnel.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/EnumEditorUtils.h"
#include "Kismet2/StructureEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace SampleContentBuilderPrivate
{
	using SorvanTestGraphs::MakePinType;

	/** The first failure of a build; later steps still run but change nothing that matters. */
	FString GFirstError;

	// Only the first message is kept. A null class usually makes several later steps fail too, and
	// those follow-on messages would hide the root cause. Every public entry point resets
	// GFirstError before it builds.
	void Fail(const FString& Message)
	{
		// Later failures are ignored here, so the message a caller receives always names the
		// earliest step that went wrong.
		if (GFirstError.IsEmpty())
		{
			GFirstError = Message;
		}
	}

	// Returns the class default object of the K2 schema. It is used for connecting pins and
	// setting pin defaults. The C-style cast cannot fail, because a class's default object is an
	// instance of that class.
	const UEdGraphSchema_K2* K2()
	{
		return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	}

	// TryFindTypeSlow searches loaded types by short name, such as "Actor" or "Character". On a
	// miss the failure is recorded and null is returned, and the callers below hand that null on
	// instead of checking it.
	UClass* FindClass(const TCHAR* Name)
	{
		UClass* Class = UClass::TryFindTypeSlow<UClass>(Name);
		if (Class == nullptr)
		{
			Fail(FString::Printf(TEXT("class '%s' not found"), Name));
		}
		return Class;
	}

	// Adds failure reporting to SorvanTestGraphs::FindSpawner. Owner is passed through unchanged.
	// Member actions such as "Get Health" or "Apply Damage" are looked up with their owning
	// Blueprint as Owner.
	UBlueprintNodeSpawner* FindSpawner(const FString& MenuName, const UObject* Owner = nullptr)
	{
		UBlueprintNodeSpawner* Spawner = SorvanTestGraphs::FindSpawner(MenuName, Owner);
		if (Spawner == nullptr)
		{
			Fail(FString::Printf(TEXT("no action '%s'"), *MenuName));
		}
		return Spawner;
	}

	// A null spawner gives a null node with no second message, because FindSpawner has already
	// reported it. The node is placed at (X, Y), converted to doubles, with an empty binding set.
	UEdGraphNode* Invoke(UBlueprintNodeSpawner* Spawner, UEdGraph* Graph, int32 X, int32 Y)
	{
		UEdGraphNode* Node = Spawner ? Spawner->Invoke(Graph, FBindingSet(), FVector2D((double)X, (double)Y)) : nullptr;
		if (Spawner && Node == nullptr)
		{
			// The spawner's own menu name is used in the message, so the failing action is named
			// even when it was found by function rather than by menu text.
			Fail(FString::Printf(TEXT("action '%s' made no node"), *Spawner->PrimeDefaultUiSpec().MenuName.ToString()));
		}
		return Node;
	}

	// The common path: look up an action by its menu text, then place its node. Either step can
	// record the failure.
	UEdGraphNode* Spawn(UEdGraph* Graph, const FString& MenuName, int32 X, int32 Y, const UObject* Owner = nullptr)
	{
		return Invoke(FindSpawner(MenuName, Owner), Graph, X, Y);
	}

	/** A call of a catalogue function, found by the function rather than its menu text. */
	UEdGraphNode* SpawnCall(UEdGraph* Graph, const TCHAR* ClassName, const TCHAR* FunctionName, int32 X, int32 Y)
	{
		// The function is matched by pointer among the spawners registered for its owner class, so
		// the lookup does not depend on how the menu words the call.
		UClass* Class = FindClass(ClassName);
		const UFunction* Function = Class ? Class->FindFunctionByName(FName(FunctionName)) : nullptr;
		// FindFunctionByName also searches superclasses, so the list is keyed by the class that
		// actually owns the function, not by the class that was named. For example, asking "Pawn"
		// for AddMovementInput keys the list by the function's owning class.
		const FBlueprintActionDatabase::FActionList* List = Function ? FBlueprintActionDatabase::Get().GetAllActions().Find(Function->GetOwnerClass()) : nullptr;
		// When there is no action list, the loop runs over an empty temporary list and falls
		// through to the failure below. Unknown classes, unknown functions and unregistered
		// classes all end up there.
		for (UBlueprintNodeSpawner* Spawner : List ? *List : FBlueprintActionDatabase::FActionList())
		{
			const UBlueprintFunctionNodeSpawner* FunctionSpawner = Cast<UBlueprintFunctionNodeSpawner>(Spawner);
			if (FunctionSpawner && FunctionSpawner->GetFunction() == Function)
			{
				return Invoke(Spawner, Graph, X, Y);
			}
		}
		Fail(FString::Printf(TEXT("no call action for %s::%s"), ClassName, FunctionName));
		return nullptr;
	}

	/** Locals are not menu actions outside their function, so their nodes are made directly. */
	template <typename TNode>
	UEdGraphNode* SpawnLocal(UEdGraph* Graph, const TCHAR* LocalName, int32 X, int32 Y)
	{
		// The node is selected: false. VariableReference is filled in before Finalize so that the
		// pins Finalize creates already carry the variable's name. The reference holds only the
		// local's name.
		FGraphNodeCreator<TNode> Creator(*Graph);
		TNode* Node = Creator.CreateNode(false);
		Node->VariableReference.SetSelfMember(FName(LocalName));
		Node->NodePosX = X;
		Node->NodePosY = Y;
		Creator.Finalize();
		return Node;
	}

	// A null node gives null silently, since the step that failed to make the node already
	// reported it. Only a real node without the named pin records a new failure.
	UEdGraphPin* FindPinChecked(UEdGraphNode* Node, const TCHAR* PinName, EEdGraphPinDirection Direction)
	{
		UEdGraphPin* Pin = Node ? Node->FindPin(PinName, Direction) : nullptr;
		if (Node && Pin == nullptr)
		{
			Fail(FString::Printf(TEXT("pin '%s' not found on %s"), PinName, *Node->GetName()));
		}
		return Pin;
	}

	// Looks up an output pin on From and an input pin on To by name, then asks the schema to
	// connect them. If either pin is absent, FindPinChecked has already reported it, so the schema
	// is not called.
	void Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin)
	{
		UEdGraphPin* Output = FindPinChecked(From, OutputPin, EGPD_Output);
		UEdGraphPin* Input = FindPinChecked(To, InputPin, EGPD_Input);
		// TryCreateConnection applies the schema's type rules, so a wildcard pin such as an
		// assignment's Variable takes the type of what it is linked to. A refused link is recorded
		// with both node and pin names.
		if (Output && Input && !K2()->TryCreateConnection(Output, Input))
		{
			Fail(FString::Printf(TEXT("cannot link %s.%s to %s.%s"), *From->GetName(), OutputPin, *To->GetName(), InputPin));
		}
	}

	// Value is the pin default in the schema's string form, for example "1", "1.0", "true" or
	// "Demo actor ready". Missing pins are reported by FindPinChecked, and nothing is set.
	void SetDefault(UEdGraphNode* Node, const TCHAR* PinName, const TCHAR* Value)
	{
		if (UEdGraphPin* Pin = FindPinChecked(Node, PinName, EGPD_Input))
		{
			K2()->TrySetDefaultValue(*Pin, Value);
		}
	}

	// The package name is the long name without object suffix, for example
	// "/Game/Blueprints/E_DemoTeam".
	UPackage* MakePackage(const FString& PackageName)
	{
		UPackage* Package = CreatePackage(*PackageName);
		if (Package == nullptr)
		{
			Fail(FString::Printf(TEXT("invalid package name %s"), *PackageName));
		}
		return Package;
	}

	// The package is named PackagePath/Name. For example, "/Game/Blueprints" and "BP_DemoActor"
	// give "/Game/Blueprints/BP_DemoActor", and the Blueprint object inside it takes the same
	// name.
	UBlueprint* MakeBlueprint(const TCHAR* PackagePath, const TCHAR* Name, UClass* Parent, EBlueprintType Type)
	{
		UPackage* Package = MakePackage(FString::Printf(TEXT("%s/%s"), PackagePath, Name));
		// A null Parent, from a failed FindClass, skips creation without adding a second message.
		// The class lookup already recorded one.
		UBlueprint* Blueprint = (Package && Parent) ? FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(Name), Type) : nullptr;
		if (Package && Parent && Blueprint == nullptr)
		{
			Fail(FString::Printf(TEXT("could not create Blueprint %s"), Name));
		}
		return Blueprint;
	}

	// Returns the first node of type TNode in the graph's node order, or null if there is none.
	// Graph must not be null.
	template <typename TNode>
	TNode* FindNode(UEdGraph* Graph)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (TNode* Typed = Cast<TNode>(Node))
			{
				return Typed;
			}
		}
		return nullptr;
	}

	// Reuses an existing result node so a function never gets two. A new one goes at (X, Y). It is
	// made editable after Finalize so the caller can add user-defined return pins to it.
	UK2Node_FunctionResult* FindOrAddResult(UEdGraph* Graph, int32 X, int32 Y)
	{
		if (UK2Node_FunctionResult* Existing = FindNode<UK2Node_FunctionResult>(Graph))
		{
			return Existing;
		}
		FGraphNodeCreator<UK2Node_FunctionResult> Creator(*Graph);
		UK2Node_FunctionResult* Result = Creator.CreateNode(false);
		Result->NodePosX = X;
		Result->NodePosY = Y;
		Creator.Finalize();
		Result->bIsEditable = true;
		return Result;
	}

	// CreateNewGraph then AddFunctionGraph as a user-created function with no signature to copy.
	// Callers then look up the entry node with FindNode<UK2Node_FunctionEntry> to add parameters.
	UEdGraph* AddFunction(UBlueprint* Blueprint, const TCHAR* Name)
	{
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Graph, true, nullptr);
		return Graph;
	}

	// Default is stored as the variable's default value string, for example "100.000000" for
	// Health. On failure the category step is skipped.
	void AddVariable(UBlueprint* Blueprint, const TCHAR* Name, const FEdGraphPinType& Type, const TCHAR* Default, const TCHAR* Category = nullptr)
	{
		if (!FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Name), Type, Default))
		{
			Fail(FString::Printf(TEXT("could not add variable %s"), Name));
			return;
		}
		// A null Category leaves the variable in the default category. Dispatchers are added this
		// way.
		if (Category)
		{
			FBlueprintEditorUtils::SetBlueprintVariableCategory(Blueprint, FName(Name), nullptr, FText::FromString(Category), true);
		}
	}

	// Compiles into a local results log. The result is false only when errors were not expected
	// and at least one was logged. With bExpectErrors the result is always true, and the caller
	// checks Blueprint->Status itself, as BuildBroken does.
	bool Compile(UBlueprint* Blueprint, bool bExpectErrors)
	{
		FCompilerResultsLog Results;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Results);
		if (!bExpectErrors && Results.NumErrors > 0)
		{
			// The first logged message is the one quoted in the failure text.
			Fail(FString::Printf(TEXT("%s does not compile: %s"), *Blueprint->GetName(), *Results.Messages[0]->ToText().ToString()));
			return false;
		}
		return true;
	}

	// Macro libraries

	struct FMacroPin
	{
		// The pin's name on the macro's tunnel node; the body builders link to the pin by this
		// exact string, blanks included.
		const TCHAR* Name;
		/** exec, wildcard, wildcard[], int, real, bool, object, class, actor, component; a trailing & passes it by reference */
		const TCHAR* Type;
		// True for a macro input, which is made as an output pin of the entry tunnel. False for a
		// macro output, which is made as an input pin of the exit tunnel.
		bool bInput;
	};

	// One macro to build. Library names the macro library Blueprint that receives it.
	// BuildValidityBody reads the validity macros' pins by index, so their order counts.
	struct FMacroSpec
	{
		// Matched against the library names below, both as a map key in BuildMacroLibraries and by
		// string comparison in BuildMissingMacros.
		const TCHAR* Library;
		const TCHAR* Name;
		// Pins are created on the tunnels in this order, so it is also the order in which the
		// macro node shows them.
		TArray<FMacroPin> Pins;
	};

	// These names serve as the library asset names, as their object names, and as keys linking
	// specs to libraries.
	const TCHAR* const StandardMacros = TEXT("StandardMacros");
	const TCHAR* const ActorMacros = TEXT("ActorMacros");
	const TCHAR* const ActorComponentMacros = TEXT("ActorComponentMacros");

	/** IncrementInt and its siblings come from one engine macro and share its pins; the engine names their exec pins with blanks, one for the input, two for the output. */
	FMacroSpec StepMacro(const TCHAR* Name, const TCHAR* ValueType, const TCHAR* ValueByReference)
	{
		// Pin order is exec in, Value, exec out, Result. Value uses the by-reference type so the
		// macro can write back to the caller's variable, while Result is a plain value.
		return { StandardMacros, Name, { { TEXT(" "), TEXT("exec"), true }, { TEXT("Value"), ValueByReference, true }, { TEXT("  "), TEXT("exec"), false }, { TEXT("Result"), ValueType, false } } };
	}

	const TArray<FMacroSpec>& GetMacroSpecs()
	{
		// Built once on first use. Each entry's pin names must match the names its body builder
		// links to, so renaming a pin here needs the same change in the builder.
		static const TArray<FMacroSpec> Specs = {
			{ StandardMacros, TEXT("ForEachLoop"), { { TEXT("Exec"), TEXT("exec"), true }, { TEXT("Array"), TEXT("wildcard[]"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("Array Element"), TEXT("wildcard"), false }, { TEXT("Array Index"), TEXT("int"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("ForEachLoopWithBreak"), { { TEXT("Exec"), TEXT("exec"), true }, { TEXT("Array"), TEXT("wildcard[]"), true }, { TEXT("Break"), TEXT("exec"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("Array Element"), TEXT("wildcard"), false }, { TEXT("Array Index"), TEXT("int"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("ReverseForEachLoop"), { { TEXT("Exec"), TEXT("exec"), true }, { TEXT("Array"), TEXT("wildcard[]"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("ArrayIndex"), TEXT("int"), false }, { TEXT("ArrayElement"), TEXT("wildcard"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("ForLoop"), { { TEXT("execute"), TEXT("exec"), true }, { TEXT("FirstIndex"), TEXT("int"), true }, { TEXT("LastIndex"), TEXT("int"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("Index"), TEXT("int"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("ForLoopWithBreak"), { { TEXT("execute"), TEXT("exec"), true }, { TEXT("FirstIndex"), TEXT("int"), true }, { TEXT("LastIndex"), TEXT("int"), true }, { TEXT("Break"), TEXT("exec"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("Index"), TEXT("int"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("WhileLoop"), { { TEXT("execute"), TEXT("exec"), true }, { TEXT("Condition"), TEXT("bool"), true }, { TEXT("LoopBody"), TEXT("exec"), false }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("DoOnce"), { { TEXT("execute"), TEXT("exec"), true }, { TEXT("Reset"), TEXT("exec"), true }, { TEXT("Start Closed"), TEXT("bool"), true }, { TEXT("Completed"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("DoN"), { { TEXT("Enter"), TEXT("exec"), true }, { TEXT("N"), TEXT("int"), true }, { TEXT("Reset"), TEXT("exec"), true }, { TEXT("Exit"), TEXT("exec"), false }, { TEXT("Counter"), TEXT("int"), false } } },
			{ StandardMacros, TEXT("Gate"), { { TEXT("Enter"), TEXT("exec"), true }, { TEXT("Open"), TEXT("exec"), true }, { TEXT("Close"), TEXT("exec"), true }, { TEXT("Toggle"), TEXT("exec"), true }, { TEXT("Start Closed"), TEXT("bool"), true }, { TEXT("Exit"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("FlipFlop"), { { TEXT(""), TEXT("exec"), true }, { TEXT("A"), TEXT("exec"), false }, { TEXT("B"), TEXT("exec"), false }, { TEXT("IsA"), TEXT("bool"), false } } },
			{ StandardMacros, TEXT("IsValid"), { { TEXT("exec"), TEXT("exec"), true }, { TEXT("InputObject"), TEXT("object"), true }, { TEXT("Is Valid"), TEXT("exec"), false }, { TEXT("Is Not Valid"), TEXT("exec"), false } } },
			{ StandardMacros, TEXT("IsValidClass"), { { TEXT("exec"), TEXT("exec"), true }, { TEXT("InputClass"), TEXT("class"), true }, { TEXT("Is Valid Class"), TEXT("exec"), false }, { TEXT("Is Not Valid Class"), TEXT("exec"), false } } },
			StepMacro(TEXT("IncrementInt"), TEXT("int"), TEXT("int&")),
			StepMacro(TEXT("DecrementInt"), TEXT("int"), TEXT("int&")),
			StepMacro(TEXT("IncrementFloat"), TEXT("real"), TEXT("real&")),
			StepMacro(TEXT("DecrementFloat"), TEXT("real"), TEXT("real&")),
			{ ActorMacros, TEXT("IsValidActor"), { { TEXT("Exec"), TEXT("exec"), true }, { TEXT("InputActor"), TEXT("actor"), true }, { TEXT("Is Valid"), TEXT("exec"), false }, { TEXT("Is Not Valid"), TEXT("exec"), false } } },
			{ ActorComponentMacros, TEXT("IsValidComponent"), { { TEXT("Exec"), TEXT("exec"), true }, { TEXT("InputComponent"), TEXT("component"), true }, { TEXT("Is Valid"), TEXT("exec"), false }, { TEXT("Is Not Valid"), TEXT("exec"), false } } },
		};
		// The same table serves BuildMacroLibraries, which builds every entry, and
		// BuildMissingMacros, which builds only entries whose graph a library lacks.
		return Specs;
	}

	// Maps the short type words of FMacroPin::Type to pin types. Any word not listed, including
	// "object", falls back to an object pin of class UObject.
	FEdGraphPinType MacroPinType(const FString& Type)
	{
		// A trailing & is stripped and the rest resolved recursively. For example, "real&" gives
		// the real/double type with bIsReference set.
		if (Type.EndsWith(TEXT("&")))
		{
			FEdGraphPinType ByReference = MacroPinType(Type.LeftChop(1));
			ByReference.bIsReference = true;
			return ByReference;
		}
		if (Type == TEXT("real"))
		{
			// Real pins carry the double subcategory, matching the DoubleDouble math functions
			// used by the float step macros.
			FEdGraphPinType Real = MakePinType(UEdGraphSchema_K2::PC_Real);
			Real.PinSubCategory = UEdGraphSchema_K2::PC_Double;
			return Real;
		}
		if (Type == TEXT("exec"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Exec);
		}
		if (Type == TEXT("wildcard"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Wildcard);
		}
		if (Type == TEXT("wildcard[]"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Wildcard, nullptr, EPinContainerType::Array);
		}
		if (Type == TEXT("int"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Int);
		}
		if (Type == TEXT("bool"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Boolean);
		}
		if (Type == TEXT("class"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Class, UObject::StaticClass());
		}
		if (Type == TEXT("actor"))
		{
			// The actor and component types depend on FindClass, so a failed class lookup is
			// recorded here and the pin falls back to an object pin with no class.
			return MakePinType(UEdGraphSchema_K2::PC_Object, FindClass(TEXT("Actor")));
		}
		if (Type == TEXT("component"))
		{
			return MakePinType(UEdGraphSchema_K2::PC_Object, FindClass(TEXT("ActorComponent")));
		}
		return MakePinType(UEdGraphSchema_K2::PC_Object, UObject::StaticClass());
	}

	/** The validity macros test their input with the system library and branch on it. */
	void BuildValidityBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit, const FMacroSpec& Spec)
	{
		// Only IsValidClass tests a class. The actor and component variants use the object test,
		// since their typed inputs can link to its Object input.
		const bool bClass = FString(Spec.Name) == TEXT("IsValidClass");
		UEdGraphNode* Test = SpawnCall(Graph, TEXT("KismetSystemLibrary"), bClass ? TEXT("IsValidClass") : TEXT("IsValid"), 0, 120);
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 300, 0);
		// Indexing relies on every validity spec listing its pins as exec in, tested value, valid
		// exit, invalid exit.
		Link(Entry, Spec.Pins[1].Name, Test, bClass ? TEXT("Class") : TEXT("Object"));
		Link(Entry, Spec.Pins[0].Name, Branch, TEXT("execute"));
		Link(Test, TEXT("ReturnValue"), Branch, TEXT("Condition"));
		Link(Branch, TEXT("then"), Exit, Spec.Pins[2].Name);
		Link(Branch, TEXT("else"), Exit, Spec.Pins[3].Name);
	}

	// The other standard macros are built from locals, assignments, integer math and flow control,
	// as a Blueprint author would wire them. Locals and assignments are not menu actions (they only
	// make sense inside a macro), so their nodes are made directly.

	UEdGraphNode* SpawnTemporary(UEdGraph* Graph, const FName Category, bool bPersistent, int32 X, int32 Y)
	{
		// A persistent temporary keeps its value between runs of the macro; a plain one starts
		// fresh each time. DoOnce, DoN, Gate and FlipFlop rely on the persistent kind.
		FGraphNodeCreator<UK2Node_TemporaryVariable> Creator(*Graph);
		UK2Node_TemporaryVariable* Node = Creator.CreateNode(false);
		Node->VariableType = MakePinType(Category);
		Node->bIsPersistent = bPersistent;
		Node->NodePosX = X;
		Node->NodePosY = Y;
		Creator.Finalize();
		return Node;
	}

	/** An assignment to Variable's VariablePin; its value is linked or set by the caller once the pins have the variable's type. */
	UEdGraphNode* SpawnAssign(UEdGraph* Graph, UEdGraphNode* Variable, int32 X, int32 Y, const TCHAR* VariablePin = TEXT("Variable"))
	{
		// The assignment is finalised before it is linked. Its Variable pin then takes its type
		// from Variable through Link, so any default or value link must come after this call.
		FGraphNodeCreator<UK2Node_AssignmentStatement> Creator(*Graph);
		UK2Node_AssignmentStatement* Node = Creator.CreateNode(false);
		Node->NodePosX = X;
		Node->NodePosY = Y;
		Creator.Finalize();
		Link(Variable, VariablePin, Node, TEXT("Variable"));
		return Node;
	}

	// The default is set only after SpawnAssign has linked the variable. At that point the Value
	// pin has the variable's type and accepts literals such as "true" or "0".
	UEdGraphNode* SpawnAssignLiteral(UEdGraph* Graph, UEdGraphNode* Variable, const TCHAR* Value, int32 X, int32 Y)
	{
		UEdGraphNode* Node = SpawnAssign(Graph, Variable, X, Y);
		SetDefault(Node, TEXT("Value"), Value);
		return Node;
	}

	/**
	 * ForLoop, ForEachLoop, ReverseForEachLoop and their Break forms: a local counter starts at the
	 * first index, and while it passes the test a sequence runs the body and then steps the counter.
	 * The Break forms raise a local flag that the test also checks.
	 */
	void BuildCountedLoopBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit, const FString& Name)
	{
		// Name decides the shape. For example, "ReverseForEachLoop" gives array and reverse;
		// "ForLoopWithBreak" gives break only; "ForEachLoop" gives array only.
		const bool bArray = Name.Contains(TEXT("ForEach"));
		const bool bReverse = Name.StartsWith(TEXT("Reverse"));
		const bool bBreak = Name.EndsWith(TEXT("WithBreak"));
		// The reverse loop's outputs are written without the blank, as the engine's are.
		const TCHAR* IndexPin = bReverse ? TEXT("ArrayIndex") : bArray ? TEXT("Array Index") : TEXT("Index");
		const TCHAR* ElementPin = bReverse ? TEXT("ArrayElement") : TEXT("Array Element");

		// The counter is not persistent, so every entry into the macro starts a new count.
		UEdGraphNode* Counter = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Int, false, 0, 256);
		UEdGraphNode* Start = SpawnAssign(Graph, Counter, 192, 0);
		// Last is the node whose "then" first reaches the loop test. The Break forms replace it
		// with the flag reset, so the test runs after that reset.
		UEdGraphNode* Last = Start;
		if (bReverse)
		{
			// Going backwards starts at the array's last index. An empty array gives -1, so the
			// test below fails at once and only Completed runs.
			UEdGraphNode* LastIndex = SpawnCall(Graph, TEXT("KismetArrayLibrary"), TEXT("Array_LastIndex"), 0, 128);
			Link(Entry, TEXT("Array"), LastIndex, TEXT("TargetArray"));
			Link(LastIndex, TEXT("ReturnValue"), Start, TEXT("Value"));
		}
		else if (bArray)
		{
			SetDefault(Start, TEXT("Value"), TEXT("0"));
		}
		else
		{
			Link(Entry, TEXT("FirstIndex"), Start, TEXT("Value"));
		}
		// The array loops name their exec input "Exec", the counted ones "execute", as the engine's do.
		Link(Entry, bArray ? TEXT("Exec") : TEXT("execute"), Start, TEXT("execute"));

		// The test: counter <= last, counter < length, or counter >= 0 going backwards.
		const int32 BranchX = bBreak ? 816 : 608;
		UEdGraphNode* Test = nullptr;
		if (bReverse)
		{
			Test = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("GreaterEqual_IntInt"), BranchX - 208, 160);
			SetDefault(Test, TEXT("B"), TEXT("0"));
		}
		else if (bArray)
		{
			Test = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("Less_IntInt"), BranchX - 208, 160);
			UEdGraphNode* Length = SpawnCall(Graph, TEXT("KismetArrayLibrary"), TEXT("Array_Length"), BranchX - 416, 208);
			Link(Entry, TEXT("Array"), Length, TEXT("TargetArray"));
			Link(Length, TEXT("ReturnValue"), Test, TEXT("B"));
		}
		else
		{
			// Worked example: FirstIndex 2 and LastIndex 4 run the body with Index 2, 3 and 4. The
			// counter then reaches 5, fails 5 <= 4, and leaves through Completed. If LastIndex is
			// below FirstIndex, the body never runs.
			Test = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("LessEqual_IntInt"), BranchX - 208, 160);
			Link(Entry, TEXT("LastIndex"), Test, TEXT("B"));
		}
		Link(Counter, TEXT("Variable"), Test, TEXT("A"));
		UEdGraphNode* Condition = Test;
		if (bBreak)
		{
			UEdGraphNode* Broken = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Boolean, false, 0, 400);
			// The flag is cleared on every entry, so a Break from an earlier run does not end the
			// next run before it starts.
			UEdGraphNode* ClearBreak = SpawnAssignLiteral(Graph, Broken, TEXT("false"), 400, 0);
			Link(Start, TEXT("then"), ClearBreak, TEXT("execute"));
			Last = ClearBreak;
			// Break only raises the flag. The loop stops at the next test, after the current body
			// and its step have finished.
			UEdGraphNode* OnBreak = SpawnAssignLiteral(Graph, Broken, TEXT("true"), 192, 496);
			Link(Entry, TEXT("Break"), OnBreak, TEXT("execute"));
			UEdGraphNode* NotBroken = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("Not_PreBool"), BranchX - 208, 320);
			Link(Broken, TEXT("Variable"), NotBroken, TEXT("A"));
			// The branch condition becomes counter test AND NOT broken, so either one failing
			// leads to Completed.
			UEdGraphNode* Both = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("BooleanAND"), BranchX - 16, 208);
			Link(Test, TEXT("ReturnValue"), Both, TEXT("A"));
			Link(NotBroken, TEXT("ReturnValue"), Both, TEXT("B"));
			Condition = Both;
		}

		// The branch is reached twice over: once from Last when the loop starts, and again from
		// each Advance, which is what makes it loop.
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), BranchX + 192, 0);
		Link(Last, TEXT("then"), Branch, TEXT("execute"));
		Link(Condition, TEXT("ReturnValue"), Branch, TEXT("Condition"));
		// then_0 runs the body and then_1 the step. Because of this order, the counter only
		// changes after the body's own exec chain has finished.
		UEdGraphNode* Sequence = Spawn(Graph, TEXT("Sequence"), BranchX + 400, 0);
		Link(Branch, TEXT("then"), Sequence, TEXT("execute"));
		Link(Sequence, TEXT("then_0"), Exit, TEXT("LoopBody"));

		// Step: counter = counter +/- 1, then test again.
		UEdGraphNode* Step = SpawnCall(Graph, TEXT("KismetMathLibrary"), bReverse ? TEXT("Subtract_IntInt") : TEXT("Add_IntInt"), BranchX + 400, 288);
		Link(Counter, TEXT("Variable"), Step, TEXT("A"));
		SetDefault(Step, TEXT("B"), TEXT("1"));
		UEdGraphNode* Advance = SpawnAssign(Graph, Counter, BranchX + 608, 160);
		Link(Sequence, TEXT("then_1"), Advance, TEXT("execute"));
		Link(Step, TEXT("ReturnValue"), Advance, TEXT("Value"));
		Link(Advance, TEXT("then"), Branch, TEXT("execute"));

		// The index output reads the counter itself, so inside the body it shows the index now
		// being visited.
		Link(Counter, TEXT("Variable"), Exit, IndexPin);
		if (bArray)
		{
			// The element is the array item at the current counter. The array input comes straight
			// from the entry tunnel.
			UEdGraphNode* Element = SpawnCall(Graph, TEXT("KismetArrayLibrary"), TEXT("Array_Get"), BranchX + 608, 400);
			Link(Entry, TEXT("Array"), Element, TEXT("TargetArray"));
			Link(Counter, TEXT("Variable"), Element, TEXT("Index"));
			Link(Element, TEXT("Item"), Exit, ElementPin);
		}
		Link(Branch, TEXT("else"), Exit, TEXT("Completed"));
		Exit->NodePosX = BranchX + 864;
	}

	/** WhileLoop: while Condition holds, a sequence runs the body and then tests again. */
	void BuildWhileLoopBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit)
	{
		// Condition comes from the entry tunnel and feeds the branch. then_1 of the sequence
		// returns to the branch after each body, and a false condition leaves through Completed.
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 192, 0);
		UEdGraphNode* Sequence = Spawn(Graph, TEXT("Sequence"), 400, 0);
		Link(Entry, TEXT("execute"), Branch, TEXT("execute"));
		Link(Entry, TEXT("Condition"), Branch, TEXT("Condition"));
		Link(Branch, TEXT("then"), Sequence, TEXT("execute"));
		Link(Sequence, TEXT("then_0"), Exit, TEXT("LoopBody"));
		Link(Sequence, TEXT("then_1"), Branch, TEXT("execute"));
		Link(Branch, TEXT("else"), Exit, TEXT("Completed"));
		// Exit placement only; it sets where the exit tunnel is drawn and changes no behaviour.
		Exit->NodePosX = 656;
	}

	/**
	 * DoOnce and Gate keep "Is Closed" between runs. It takes Start Closed on the first Enter, so a
	 * second persistent flag says whether that has happened.
	 */
	struct FClosedState
	{
		// Persistent flag that stays false until the first Enter-type input, or an Open, Close or
		// Reset, has decided the starting state.
		UEdGraphNode* Initialized = nullptr;
		// Persistent flag read by the gate branches. True blocks Enter.
		UEdGraphNode* IsClosed = nullptr;
	};

	FClosedState SpawnClosedState(UEdGraph* Graph)
	{
		FClosedState State;
		// Both flags are persistent booleans, so they keep their values between runs and start out
		// false.
		State.Initialized = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Boolean, true, 0, 256);
		State.IsClosed = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Boolean, true, 0, 384);
		return State;
	}

	/** From Enter: on the first run, Is Closed = Start Closed; the returned node's "then" continues either way. */
	UEdGraphNode* SpawnFirstRunSetup(UEdGraph* Graph, UK2Node_Tunnel* Entry, const TCHAR* EnterPin, const FClosedState& State, int32 Y, UEdGraphNode*& OutContinue, const TCHAR*& OutContinuePin)
	{
		// If Initialized is already true, "then" goes straight on. Otherwise "else" sets
		// Initialized, copies Start Closed into IsClosed, and continues from TakeStart. The caller
		// must link both exits onward, which is why the second one is returned through the out
		// parameters.
		UEdGraphNode* FirstRun = Spawn(Graph, TEXT("Branch"), 192, Y);
		Link(Entry, EnterPin, FirstRun, TEXT("execute"));
		Link(State.Initialized, TEXT("Variable"), FirstRun, TEXT("Condition"));
		// Initialized is set before the state is copied, so later runs take the direct "then" path
		// and Start Closed is read only once.
		UEdGraphNode* MarkInitialized = SpawnAssignLiteral(Graph, State.Initialized, TEXT("true"), 400, Y + 128);
		Link(FirstRun, TEXT("else"), MarkInitialized, TEXT("execute"));
		UEdGraphNode* TakeStart = SpawnAssign(Graph, State.IsClosed, 608, Y + 128);
		Link(MarkInitialized, TEXT("then"), TakeStart, TEXT("execute"));
		Link(Entry, TEXT("Start Closed"), TakeStart, TEXT("Value"));
		OutContinue = TakeStart;
		OutContinuePin = TEXT("then");
		return FirstRun;
	}

	/** The first-run setup from EntryPin, then a Branch on IsClosed that both paths reach; returns the Branch. */
	UEdGraphNode* SpawnIsClosedBranch(UEdGraph* Graph, UK2Node_Tunnel* Entry, const TCHAR* EntryPin, const FClosedState& State)
	{
		UEdGraphNode* AfterSetup = nullptr;
		const TCHAR* AfterSetupPin = nullptr;
		// Both exits of the first-run setup meet at the IsClosed branch below, so the first run
		// and later runs test the state the same way.
		UEdGraphNode* FirstRun = SpawnFirstRunSetup(Graph, Entry, EntryPin, State, 0, AfterSetup, AfterSetupPin);
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 816, 0);
		Link(FirstRun, TEXT("then"), Branch, TEXT("execute"));
		Link(AfterSetup, AfterSetupPin, Branch, TEXT("execute"));
		Link(State.IsClosed, TEXT("Variable"), Branch, TEXT("Condition"));
		return Branch;
	}

	/** DoOnce: runs Completed once (none if Start Closed), then stays closed until Reset. */
	void BuildDoOnceBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit)
	{
		// Worked example with Start Closed false: the first Enter opens the state, passes the
		// branch, closes it and fires Completed. The second Enter finds it closed and does nothing
		// until Reset.
		const FClosedState State = SpawnClosedState(Graph);
		UEdGraphNode* Gate = SpawnIsClosedBranch(Graph, Entry, TEXT("execute"), State);
		UEdGraphNode* Close = SpawnAssignLiteral(Graph, State.IsClosed, TEXT("true"), 1024, 0);
		// The open path closes the state before Completed runs, so an Enter arriving from
		// Completed's own chain is already blocked.
		Link(Gate, TEXT("else"), Close, TEXT("execute"));
		Link(Close, TEXT("then"), Exit, TEXT("Completed"));
		// Reset opens it, which also settles the first state.
		UEdGraphNode* Reopen = SpawnAssignLiteral(Graph, State.IsClosed, TEXT("false"), 400, 496);
		Link(Entry, TEXT("Reset"), Reopen, TEXT("execute"));
		// Without this step, a Reset before the first Enter would be overwritten by the first-run
		// setup copying Start Closed.
		UEdGraphNode* Settle = SpawnAssignLiteral(Graph, State.Initialized, TEXT("true"), 608, 496);
		Link(Reopen, TEXT("then"), Settle, TEXT("execute"));
		Exit->NodePosX = 1232;
	}

	/** DoN: lets Enter through to Exit N times, counting in a persistent Counter that Reset zeroes. */
	void BuildDoNBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit)
	{
		// The persistent counter starts at 0 and counts how many Enters have passed.
		UEdGraphNode* Counter = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Int, true, 0, 256);
		// Worked example with N = 2: the first Enter sees 0 < 2, the counter becomes 1, and Exit
		// fires. The second sees 1 < 2, the counter becomes 2, and Exit fires. The third sees 2 <
		// 2 fail, and nothing happens until Reset. If N is 0 or less, nothing ever passes.
		UEdGraphNode* Below = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("Less_IntInt"), 192, 160);
		Link(Counter, TEXT("Variable"), Below, TEXT("A"));
		Link(Entry, TEXT("N"), Below, TEXT("B"));
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 400, 0);
		Link(Entry, TEXT("Enter"), Branch, TEXT("execute"));
		Link(Below, TEXT("ReturnValue"), Branch, TEXT("Condition"));
		UEdGraphNode* Increment = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("Add_IntInt"), 400, 288);
		Link(Counter, TEXT("Variable"), Increment, TEXT("A"));
		SetDefault(Increment, TEXT("B"), TEXT("1"));
		// The count is stored before Exit fires, so the Counter output seen from Exit is already
		// incremented: 1 after the first pass.
		UEdGraphNode* Count = SpawnAssign(Graph, Counter, 608, 0);
		Link(Branch, TEXT("then"), Count, TEXT("execute"));
		Link(Increment, TEXT("ReturnValue"), Count, TEXT("Value"));
		Link(Count, TEXT("then"), Exit, TEXT("Exit"));
		Link(Counter, TEXT("Variable"), Exit, TEXT("Counter"));
		UEdGraphNode* Zero = SpawnAssignLiteral(Graph, Counter, TEXT("0"), 400, 448);
		Link(Entry, TEXT("Reset"), Zero, TEXT("execute"));
		Exit->NodePosX = 816;
	}

	/** Gate: Enter reaches Exit while open; Open, Close and Toggle change that, and Start Closed decides the first state. */
	void BuildGateBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit)
	{
		// Same first-run setup and IsClosed branch as DoOnce, entered from the Enter pin. The open
		// side goes straight to Exit and leaves the state unchanged.
		const FClosedState State = SpawnClosedState(Graph);
		UEdGraphNode* Gate = SpawnIsClosedBranch(Graph, Entry, TEXT("Enter"), State);
		Link(Gate, TEXT("else"), Exit, TEXT("Exit"));

		// Open and Close set the state outright, which also settles the first state.
		int32 Y = 384;
		// Open writes false and Close writes true. Each then marks the state as initialised, and
		// their nodes are placed 128 apart, at Y 384 and 512.
		for (const TCHAR* Pin : { TEXT("Open"), TEXT("Close") })
		{
			const bool bClose = FString(Pin) == TEXT("Close");
			UEdGraphNode* SetState = SpawnAssignLiteral(Graph, State.IsClosed, bClose ? TEXT("true") : TEXT("false"), 400, Y);
			Link(Entry, Pin, SetState, TEXT("execute"));
			UEdGraphNode* Settle = SpawnAssignLiteral(Graph, State.Initialized, TEXT("true"), 608, Y);
			Link(SetState, TEXT("then"), Settle, TEXT("execute"));
			Y += 128;
		}

		// Toggle flips the state, after the first-run setup when it comes first.
		UEdGraphNode* AfterToggleSetup = nullptr;
		const TCHAR* AfterToggleSetupPin = nullptr;
		// Toggle gets its own first-run setup at Y 640. A Toggle before any Enter first takes
		// Start Closed and then flips it, so with Start Closed true it ends open.
		UEdGraphNode* ToggleFirstRun = SpawnFirstRunSetup(Graph, Entry, TEXT("Toggle"), State, 640, AfterToggleSetup, AfterToggleSetupPin);
		UEdGraphNode* Flipped = SpawnCall(Graph, TEXT("KismetMathLibrary"), TEXT("Not_PreBool"), 608, 896);
		Link(State.IsClosed, TEXT("Variable"), Flipped, TEXT("A"));
		UEdGraphNode* Flip = SpawnAssign(Graph, State.IsClosed, 816, 640);
		Link(ToggleFirstRun, TEXT("then"), Flip, TEXT("execute"));
		Link(AfterToggleSetup, AfterToggleSetupPin, Flip, TEXT("execute"));
		// The value written is the negation of IsClosed read just now, so each Toggle swaps open
		// and closed.
		Link(Flipped, TEXT("ReturnValue"), Flip, TEXT("Value"));
		Exit->NodePosX = 1024;
	}

	/** FlipFlop: alternates between A and B, A first; IsA tells which one ran. */
	void BuildFlipFlopBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit)
	{
		// Persistent and starting false, so the first run takes the else path and fires A.
		UEdGraphNode* IsA = SpawnTemporary(Graph, UEdGraphSchema_K2::PC_Boolean, true, 0, 256);
		UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 192, 0);
		// The engine's FlipFlop has an unnamed execution input.
		Link(Entry, TEXT(""), Branch, TEXT("execute"));
		Link(IsA, TEXT("Variable"), Branch, TEXT("Condition"));
		// IsA is set before the exit fires. Seen from A it reads true, and seen from B it reads
		// false.
		UEdGraphNode* ToA = SpawnAssignLiteral(Graph, IsA, TEXT("true"), 400, 128);
		Link(Branch, TEXT("else"), ToA, TEXT("execute"));
		Link(ToA, TEXT("then"), Exit, TEXT("A"));
		UEdGraphNode* ToB = SpawnAssignLiteral(Graph, IsA, TEXT("false"), 400, 0);
		Link(Branch, TEXT("then"), ToB, TEXT("execute"));
		Link(ToB, TEXT("then"), Exit, TEXT("B"));
		Link(IsA, TEXT("Variable"), Exit, TEXT("IsA"));
		Exit->NodePosX = 656;
	}

	/** IncrementInt and its neighbours: Value = Value +/- 1, and Result is the new value. */
	void BuildStepBody(UEdGraph* Graph, UK2Node_Tunnel* Entry, UK2Node_Tunnel* Exit, const FString& Name)
	{
		// The name decides the math call. "IncrementFloat" gives Add_DoubleDouble and
		// "DecrementInt" gives Subtract_IntInt, with a step of 1.0 or 1 to match.
		const bool bFloat = Name.EndsWith(TEXT("Float"));
		const FString Operation = FString(Name.StartsWith(TEXT("Increment")) ? TEXT("Add_") : TEXT("Subtract_")) + (bFloat ? TEXT("DoubleDouble") : TEXT("IntInt"));
		UEdGraphNode* Step = SpawnCall(Graph, TEXT("KismetMathLibrary"), *Operation, 192, 128);
		Link(Entry, TEXT("Value"), Step, TEXT("A"));
		SetDefault(Step, TEXT("B"), bFloat ? TEXT("1.0") : TEXT("1"));
		// The assignment targets the entry tunnel's Value pin. That pin is a by-reference input,
		// so the new value is written back to the variable the caller wired in. For example, an
		// integer 5 becomes 6 for IncrementInt.
		UEdGraphNode* Store = SpawnAssign(Graph, Entry, 400, 0, TEXT("Value"));
		Link(Step, TEXT("ReturnValue"), Store, TEXT("Value"));
		// The exec pins are " " (one blank) in and "  " (two blanks) out, matching the names
		// StepMacro gives them.
		Link(Entry, TEXT(" "), Store, TEXT("execute"));
		Link(Store, TEXT("then"), Exit, TEXT("  "));
		Link(Step, TEXT("ReturnValue"), Exit, TEXT("Result"));
		Exit->NodePosX = 656;
	}

	void BuildMacroGraph(UBlueprint* Library, const FMacroSpec& Spec)
	{
		// AddMacroGraph, with the graph marked as user-created, adds the entry and exit tunnel
		// nodes that the scan below picks out.
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Library, FName(Spec.Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddMacroGraph(Library, Graph, true, nullptr);
		UK2Node_Tunnel* Entry = nullptr;
		UK2Node_Tunnel* Exit = nullptr;
		// A tunnel that can have outputs is taken as the entry and the other as the exit. If
		// either is absent, the macro fails before any pins are made.
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node))
			{
				(Tunnel->bCanHaveOutputs ? Entry : Exit) = Tunnel;
			}
		}
		if (Entry == nullptr || Exit == nullptr)
		{
			Fail(FString::Printf(TEXT("macro %s has no tunnels"), Spec.Name));
			return;
		}
		for (const FMacroPin& Pin : Spec.Pins)
		{
			// The entry's outputs are the macro's inputs, the exit's inputs its outputs.
			UK2Node_Tunnel* Tunnel = Pin.bInput ? Entry : Exit;
			// Pins come from the spec in order, with their types from MacroPinType. The body
			// builders below link to them by name, so all pins must exist before the body is
			// built.
			Tunnel->CreateUserDefinedPin(FName(Pin.Name), MacroPinType(Pin.Type), Pin.bInput ? EGPD_Output : EGPD_Input, false);
		}
		// Default exit position; most body builders move it to fit their width.
		Exit->NodePosX = 700;
		const FString Name(Spec.Name);
		// Dispatch order matters. "IsValid" is tested by prefix first. "ForLoop" also matches
		// ForLoopWithBreak, and "ForEachLoop" also matches ReverseForEachLoop and the WithBreak
		// form. Any unknown name is recorded as a failure.
		if (Name.StartsWith(TEXT("IsValid")))
		{
			BuildValidityBody(Graph, Entry, Exit, Spec);
		}
		else if (Name.Contains(TEXT("ForLoop")) || Name.Contains(TEXT("ForEachLoop")))
		{
			BuildCountedLoopBody(Graph, Entry, Exit, Name);
		}
		else if (Name == TEXT("WhileLoop"))
		{
			BuildWhileLoopBody(Graph, Entry, Exit);
		}
		else if (Name == TEXT("DoOnce"))
		{
			BuildDoOnceBody(Graph, Entry, Exit);
		}
		else if (Name == TEXT("DoN"))
		{
			BuildDoNBody(Graph, Entry, Exit);
		}
		else if (Name == TEXT("Gate"))
		{
			BuildGateBody(Graph, Entry, Exit);
		}
		else if (Name == TEXT("FlipFlop"))
		{
			BuildFlipFlopBody(Graph, Entry, Exit);
		}
		else if (Name.StartsWith(TEXT("Increment")) || Name.StartsWith(TEXT("Decrement")))
		{
			BuildStepBody(Graph, Entry, Exit, Name);
		}
		else
		{
			Fail(FString::Printf(TEXT("macro %s has no body"), Spec.Name));
		}
	}

	// Demo Blueprints

	const TCHAR* const DemoPath = TEXT("/Game/Blueprints");

	UBlueprint* BuildInterface()
	{
		// The interface Blueprint has UInterface as its parent. It gets two functions: Interact,
		// taking an Actor named Instigator, and GetPrompt, returning Text.
		UBlueprint* Interface = MakeBlueprint(DemoPath, TEXT("BPI_Interactable"), UInterface::StaticClass(), BPTYPE_Interface);
		if (Interface == nullptr)
		{
			return nullptr;
		}
		UEdGraph* Interact = AddFunction(Interface, TEXT("Interact"));
		// The entry node's output pins are the function's parameters. This line expects
		// AddFunction to have produced an entry node.
		FindNode<UK2Node_FunctionEntry>(Interact)->CreateUserDefinedPin(FName(TEXT("Instigator")), MakePinType(UEdGraphSchema_K2::PC_Object, FindClass(TEXT("Actor"))), EGPD_Output, false);
		UEdGraph* Prompt = AddFunction(Interface, TEXT("GetPrompt"));
		FindOrAddResult(Prompt, 400, 0)->CreateUserDefinedPin(FName(TEXT("Prompt")), MakePinType(UEdGraphSchema_K2::PC_Text), EGPD_Input, false);
		// Marking the Blueprint structurally modified before compiling makes the new signatures
		// part of the generated class. BuildDemoActor then implements that class.
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Interface);
		Compile(Interface, false);
		return Interface;
	}

	UBlueprint* BuildFunctionLibrary()
	{
		// The library is parented to BlueprintFunctionLibrary. If that class is not found,
		// MakeBlueprint returns null and this returns null without a further message.
		UBlueprint* Library = MakeBlueprint(DemoPath, TEXT("BPFL_DemoLibrary"), FindClass(TEXT("BlueprintFunctionLibrary")), BPTYPE_FunctionLibrary);
		if (Library == nullptr)
		{
			return nullptr;
		}
		// DoubleValue: pure, Value * 2.
		UEdGraph* DoubleValue = AddFunction(Library, TEXT("DoubleValue"));
		// Pure, so callers use it as a data node with no exec pins. Worked example: Value 21 gives
		// Doubled 42.
		K2()->AddExtraFunctionFlags(DoubleValue, FUNC_BlueprintPure);
		UK2Node_FunctionEntry* Entry = FindNode<UK2Node_FunctionEntry>(DoubleValue);
		Entry->CreateUserDefinedPin(FName(TEXT("Value")), MakePinType(UEdGraphSchema_K2::PC_Int), EGPD_Output, false);
		UK2Node_FunctionResult* Result = FindOrAddResult(DoubleValue, 600, 0);
		Result->CreateUserDefinedPin(FName(TEXT("Doubled")), MakePinType(UEdGraphSchema_K2::PC_Int), EGPD_Input, false);
		UEdGraphNode* Multiply = SpawnCall(DoubleValue, TEXT("KismetMathLibrary"), TEXT("Multiply_IntInt"), 300, 80);
		Link(Entry, TEXT("Value"), Multiply, TEXT("A"));
		SetDefault(Multiply, TEXT("B"), TEXT("2"));
		// The entry's exec is linked to the result node, so the function returns the multiply's
		// value when it is called.
		Link(Entry, TEXT("then"), Result, TEXT("execute"));
		Link(Multiply, TEXT("ReturnValue"), Result, TEXT("Doubled"));

		// FormatHealth: Health as text for the HUD.
		UEdGraph* FormatHealth = AddFunction(Library, TEXT("FormatHealth"));
		UK2Node_FunctionEntry* FormatEntry = FindNode<UK2Node_FunctionEntry>(FormatHealth);
		FormatEntry->CreateUserDefinedPin(FName(TEXT("Health")), MakePinType(UEdGraphSchema_K2::PC_Real), EGPD_Output, false);
		UK2Node_FunctionResult* FormatResult = FindOrAddResult(FormatHealth, 600, 0);
		// The return pin is string-typed and filled by Conv_DoubleToString. For example, Health
		// 75.5 becomes its string form.
		FormatResult->CreateUserDefinedPin(FName(TEXT("Text")), MakePinType(UEdGraphSchema_K2::PC_String), EGPD_Input, false);
		UEdGraphNode* ToText = SpawnCall(FormatHealth, TEXT("KismetStringLibrary"), TEXT("Conv_DoubleToString"), 300, 80);
		Link(FormatEntry, TEXT("Health"), ToText, TEXT("InDouble"));
		Link(FormatEntry, TEXT("then"), FormatResult, TEXT("execute"));
		Link(ToText, TEXT("ReturnValue"), FormatResult, TEXT("Text"));

		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Library);
		Compile(Library, false);
		return Library;
	}

	UBlueprint* BuildDemoActor(UBlueprint* Interface)
	{
		// The actor needs a construction script for its components. Without one, the build stops
		// here and returns null.
		UBlueprint* Actor = MakeBlueprint(DemoPath, TEXT("BP_DemoActor"), FindClass(TEXT("Actor")), BPTYPE_Normal);
		if (Actor == nullptr || Actor->SimpleConstructionScript == nullptr)
		{
			Fail(TEXT("BP_DemoActor has no construction script"));
			return nullptr;
		}
		// Components: a scene root with a mesh and a light under it.
		USimpleConstructionScript* SCS = Actor->SimpleConstructionScript;
		// Root is added as a top-level node, and Mesh and Light as its children. BuildChildActor
		// later finds Mesh by this name.
		USCS_Node* Root = SCS->CreateNode(FindClass(TEXT("SceneComponent")), FName(TEXT("Root")));
		SCS->AddNode(Root);
		Root->AddChildNode(SCS->CreateNode(FindClass(TEXT("StaticMeshComponent")), FName(TEXT("Mesh"))));
		Root->AddChildNode(SCS->CreateNode(FindClass(TEXT("PointLightComponent")), FName(TEXT("Light"))));

		AddVariable(Actor, TEXT("Health"), MakePinType(UEdGraphSchema_K2::PC_Real), TEXT("100.000000"), TEXT("Stats"));
		AddVariable(Actor, TEXT("bIsActive"), MakePinType(UEdGraphSchema_K2::PC_Boolean), TEXT("true"), TEXT("State"));
		AddVariable(Actor, TEXT("Messages"), MakePinType(UEdGraphSchema_K2::PC_String, nullptr, EPinContainerType::Array), TEXT(""), TEXT("State"));
		if (Interface && Interface->GeneratedClass)
		{
			// Only implemented when the interface compiled into a generated class; otherwise the
			// actor is built without it.
			FBlueprintEditorUtils::ImplementNewInterface(Actor, FTopLevelAssetPath(Interface->GeneratedClass));
		}

		// ApplyDamage(Amount): NewHealth = Health - Amount; Health = NewHealth.
		UEdGraph* ApplyDamage = AddFunction(Actor, TEXT("ApplyDamage"));
		UK2Node_FunctionEntry* Entry = FindNode<UK2Node_FunctionEntry>(ApplyDamage);
		Entry->CreateUserDefinedPin(FName(TEXT("Amount")), MakePinType(UEdGraphSchema_K2::PC_Real), EGPD_Output, false);
		// NewHealth is a function-local variable stored on the entry node. It gets a new GUID, and
		// its default is 0.0.
		FBPVariableDescription Local;
		Local.VarName = FName(TEXT("NewHealth"));
		Local.VarGuid = FGuid::NewGuid();
		Local.VarType = MakePinType(UEdGraphSchema_K2::PC_Real);
		Local.DefaultValue = TEXT("0.0");
		Entry->LocalVariables.Add(Local);
		// Marked structurally modified here so the new members and the local are in place before
		// their get and set nodes are made.
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Actor);

		// Member actions such as "Get Health" and "Set Health" are looked up with this Blueprint
		// as Owner.
		UEdGraphNode* GetHealth = Spawn(ApplyDamage, TEXT("Get Health"), 0, 200, Actor);
		UEdGraphNode* Subtract = SpawnCall(ApplyDamage, TEXT("KismetMathLibrary"), TEXT("Subtract_DoubleDouble"), 250, 160);
		UEdGraphNode* SetLocal = SpawnLocal<UK2Node_VariableSet>(ApplyDamage, TEXT("NewHealth"), 500, 0);
		UEdGraphNode* GetLocal = SpawnLocal<UK2Node_VariableGet>(ApplyDamage, TEXT("NewHealth"), 700, 200);
		UEdGraphNode* SetHealth = Spawn(ApplyDamage, TEXT("Set Health"), 900, 0, Actor);
		Link(GetHealth, TEXT("Health"), Subtract, TEXT("A"));
		Link(Entry, TEXT("Amount"), Subtract, TEXT("B"));
		Link(Entry, TEXT("then"), SetLocal, TEXT("execute"));
		// Worked example: Health 100 and Amount 0.25 give NewHealth 99.75, which is then written
		// back to Health.
		Link(Subtract, TEXT("ReturnValue"), SetLocal, TEXT("NewHealth"));
		Link(SetLocal, TEXT("then"), SetHealth, TEXT("execute"));
		Link(GetLocal, TEXT("NewHealth"), SetHealth, TEXT("Health"));

		// PrintIfActive macro: prints its Message while the actor is active, else leaves through Skipped.
		UEdGraph* Macro = FBlueprintEditorUtils::CreateNewGraph(Actor, FName(TEXT("PrintIfActive")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddMacroGraph(Actor, Macro, true, nullptr);
		UK2Node_Tunnel* MacroEntry = nullptr;
		UK2Node_Tunnel* MacroExit = nullptr;
		// Same tunnel scan as BuildMacroGraph: the tunnel that can have outputs becomes the entry.
		for (UEdGraphNode* Node : Macro->Nodes)
		{
			if (UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node))
			{
				(Tunnel->bCanHaveOutputs ? MacroEntry : MacroExit) = Tunnel;
			}
		}
		// Exec and Message are inputs, created as entry outputs. Then and Skipped are outputs,
		// created as exit inputs. The event graph below links to them by these names.
		MacroEntry->CreateUserDefinedPin(FName(TEXT("Exec")), MakePinType(UEdGraphSchema_K2::PC_Exec), EGPD_Output, false);
		MacroEntry->CreateUserDefinedPin(FName(TEXT("Message")), MakePinType(UEdGraphSchema_K2::PC_String), EGPD_Output, false);
		MacroExit->CreateUserDefinedPin(FName(TEXT("Then")), MakePinType(UEdGraphSchema_K2::PC_Exec), EGPD_Input, false);
		MacroExit->CreateUserDefinedPin(FName(TEXT("Skipped")), MakePinType(UEdGraphSchema_K2::PC_Exec), EGPD_Input, false);
		MacroExit->NodePosX = 900;
		UEdGraphNode* MacroIsActive = Spawn(Macro, TEXT("Get bIsActive"), 0, 150, Actor);
		UEdGraphNode* MacroBranch = Spawn(Macro, TEXT("Branch"), 250, 0);
		UEdGraphNode* MacroPrint = Spawn(Macro, TEXT("Print String"), 500, 0);
		Link(MacroEntry, TEXT("Exec"), MacroBranch, TEXT("execute"));
		Link(MacroIsActive, TEXT("bIsActive"), MacroBranch, TEXT("Condition"));
		Link(MacroBranch, TEXT("then"), MacroPrint, TEXT("execute"));
		Link(MacroEntry, TEXT("Message"), MacroPrint, TEXT("InString"));
		Link(MacroPrint, TEXT("then"), MacroExit, TEXT("Then"));
		Link(MacroBranch, TEXT("else"), MacroExit, TEXT("Skipped"));

		// Members exist now: compile so their call actions are offered.
		Compile(Actor, false);
		// The action database rebuilds this asset's actions from the newly compiled class. Only
		// then can "Apply Damage", "Print If Active" and the member getters be spawned in the
		// event graph.
		FBlueprintActionDatabase::Get().RefreshAssetActions(Actor);

		// The first ubergraph page is the event graph that CreateBlueprint gives a normal
		// Blueprint.
		UEdGraph* EventGraph = Actor->UbergraphPages[0];
		// BeginPlay: when active, print every message, then announce activation.
		UEdGraphNode* BeginPlay = Spawn(EventGraph, TEXT("Event BeginPlay"), 0, 0);
		UEdGraphNode* IsActive = Spawn(EventGraph, TEXT("Get bIsActive"), 0, 160, Actor);
		UEdGraphNode* Branch = Spawn(EventGraph, TEXT("Branch"), 300, 0);
		UEdGraphNode* GetMessages = Spawn(EventGraph, TEXT("Get Messages"), 300, 200, Actor);
		// The pin names used for Loop below (Exec, Array, LoopBody, Array Element, Completed)
		// match the ForEachLoop spec in the macro table.
		UEdGraphNode* Loop = Spawn(EventGraph, TEXT("For Each Loop"), 600, 0);
		UEdGraphNode* PrintElement = Spawn(EventGraph, TEXT("Print String"), 1000, 0);
		UEdGraphNode* Announce = Spawn(EventGraph, TEXT("Print If Active"), 1000, 300, Actor);
		Link(BeginPlay, TEXT("then"), Branch, TEXT("execute"));
		Link(IsActive, TEXT("bIsActive"), Branch, TEXT("Condition"));
		Link(Branch, TEXT("then"), Loop, TEXT("Exec"));
		Link(GetMessages, TEXT("Messages"), Loop, TEXT("Array"));
		Link(Loop, TEXT("LoopBody"), PrintElement, TEXT("execute"));
		Link(Loop, TEXT("Array Element"), PrintElement, TEXT("InString"));
		// When the loop is done, the actor's own PrintIfActive macro runs. It prints "Demo actor
		// ready" only while bIsActive is still true.
		Link(Loop, TEXT("Completed"), Announce, TEXT("Exec"));
		SetDefault(Announce, TEXT("Message"), TEXT("Demo actor ready"));

		// Tick: wear the actor down over time.
		UEdGraphNode* Tick = Spawn(EventGraph, TEXT("Event Tick"), 0, 500);
		UEdGraphNode* Damage = Spawn(EventGraph, TEXT("Apply Damage"), 300, 500, Actor);
		Link(Tick, TEXT("then"), Damage, TEXT("execute"));
		// Frame time is the damage amount, so Health drops by 1 per second of play. From the
		// default 100 it reaches 0 after about 100 seconds.
		Link(Tick, TEXT("DeltaSeconds"), Damage, TEXT("Amount"));

		// A custom event others can call.
		UK2Node_CustomEvent* OnActivated = Cast<UK2Node_CustomEvent>(Spawn(EventGraph, TEXT("Add Custom Event..."), 0, 800));
		if (OnActivated)
		{
			OnActivated->OnRenameNode(TEXT("OnActivated"));
		}
		UEdGraphNode* PrintActivated = Spawn(EventGraph, TEXT("Print String"), 300, 800);
		Link(OnActivated, TEXT("then"), PrintActivated, TEXT("execute"));
		SetDefault(PrintActivated, TEXT("InString"), TEXT("Activated"));

		// Second compile, so the finished event graph is part of the saved class.
		Compile(Actor, false);
		return Actor;
	}

	UBlueprint* BuildDemoCharacter()
	{
		UBlueprint* Character = MakeBlueprint(DemoPath, TEXT("BP_DemoCharacter"), FindClass(TEXT("Character")), BPTYPE_Normal);
		if (Character == nullptr || Character->SimpleConstructionScript == nullptr)
		{
			Fail(TEXT("BP_DemoCharacter has no construction script"));
			return nullptr;
		}
		USimpleConstructionScript* SCS = Character->SimpleConstructionScript;
		// BodyMesh and CameraBoom are both added as top-level construction script nodes, and
		// FollowCamera as a child of CameraBoom.
		USCS_Node* Body = SCS->CreateNode(FindClass(TEXT("SkeletalMeshComponent")), FName(TEXT("BodyMesh")));
		SCS->AddNode(Body);
		USCS_Node* Boom = SCS->CreateNode(FindClass(TEXT("SpringArmComponent")), FName(TEXT("CameraBoom")));
		SCS->AddNode(Boom);
		Boom->AddChildNode(SCS->CreateNode(FindClass(TEXT("CameraComponent")), FName(TEXT("FollowCamera"))));
		AddVariable(Character, TEXT("WalkScale"), MakePinType(UEdGraphSchema_K2::PC_Real), TEXT("1.000000"), TEXT("Movement"));
		// Compiled and refreshed before the event graph is built, so the "Get WalkScale" action
		// exists.
		Compile(Character, false);
		FBlueprintActionDatabase::Get().RefreshAssetActions(Character);

		// Tick: keep walking forward, scaled by WalkScale.
		UEdGraph* EventGraph = Character->UbergraphPages[0];
		UEdGraphNode* Tick = Spawn(EventGraph, TEXT("Event Tick"), 0, 0);
		// Both calls are found by function through SpawnCall. The forward vector is fed to
		// AddMovementInput, together with WalkScale as the scale. With the default 1.0 this is
		// full forward input on every tick.
		UEdGraphNode* Forward = SpawnCall(EventGraph, TEXT("Actor"), TEXT("GetActorForwardVector"), 0, 200);
		UEdGraphNode* Scale = Spawn(EventGraph, TEXT("Get WalkScale"), 0, 320, Character);
		UEdGraphNode* Move = SpawnCall(EventGraph, TEXT("Pawn"), TEXT("AddMovementInput"), 350, 0);
		Link(Tick, TEXT("then"), Move, TEXT("execute"));
		Link(Forward, TEXT("ReturnValue"), Move, TEXT("WorldDirection"));
		Link(Scale, TEXT("WalkScale"), Move, TEXT("ScaleValue"));
		Compile(Character, false);
		return Character;
	}

	UBlueprint* BuildGameMode()
	{
		// Simplest demo: on BeginPlay it prints one fixed string.
		UBlueprint* GameMode = MakeBlueprint(DemoPath, TEXT("BP_DemoGameMode"), FindClass(TEXT("GameModeBase")), BPTYPE_Normal);
		if (GameMode == nullptr)
		{
			return nullptr;
		}
		UEdGraph* EventGraph = GameMode->UbergraphPages[0];
		UEdGraphNode* BeginPlay = Spawn(EventGraph, TEXT("Event BeginPlay"), 0, 0);
		UEdGraphNode* Print = Spawn(EventGraph, TEXT("Print String"), 300, 0);
		Link(BeginPlay, TEXT("then"), Print, TEXT("execute"));
		SetDefault(Print, TEXT("InString"), TEXT("Demo game started"));
		Compile(GameMode, false);
		return GameMode;
	}

	/** Adds an event dispatcher: its signature graph (with the given int parameter) and its delegate variable. */
	void AddDispatcher(UBlueprint* Blueprint, const TCHAR* Name, const TCHAR* IntParam)
	{
		// As the editor does it: the delegate variable first, then the signature graph of the same name.
		FEdGraphPinType DelegateType = MakePinType(UEdGraphSchema_K2::PC_MCDelegate);
		// The member reference's name is the dispatcher's own name, which ties the delegate
		// variable to the signature graph created below.
		DelegateType.PinSubCategoryMemberReference.MemberName = FName(Name);
		AddVariable(Blueprint, Name, DelegateType, TEXT(""));
		UEdGraph* Signature = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddDelegateSignatureGraph(Blueprint, Signature);
		if (UK2Node_FunctionEntry* Entry = FindNode<UK2Node_FunctionEntry>(Signature))
		{
			// The signature entry's output pin becomes the dispatcher's parameter. BuildDemoDoor
			// links its "Count" input by this name.
			Entry->CreateUserDefinedPin(FName(IntParam), MakePinType(UEdGraphSchema_K2::PC_Int), EGPD_Output);
		}
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		// Refreshed here so the "Call OnOpened" action is offered before the door's event graph is
		// built.
		FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
	}

	/**
	 * A door that opens over a timeline: when the timeline finishes, a switch on how often it has
	 * opened calls the OnOpened dispatcher the first time and prints on later times.
	 */
	UBlueprint* BuildDemoDoor()
	{
		UBlueprint* Door = MakeBlueprint(DemoPath, TEXT("BP_DemoDoor"), FindClass(TEXT("Actor")), BPTYPE_Normal);
		if (Door == nullptr)
		{
			return nullptr;
		}
		// OpenCount is added before the dispatcher, and both exist before the event graph looks up
		// their actions with Door as Owner.
		AddVariable(Door, TEXT("OpenCount"), MakePinType(UEdGraphSchema_K2::PC_Int), TEXT("0"), TEXT("Door"));
		AddDispatcher(Door, TEXT("OnOpened"), TEXT("Count"));
		UEdGraph* EventGraph = Door->UbergraphPages[0];
		UEdGraphNode* BeginPlay = Spawn(EventGraph, TEXT("Event BeginPlay"), 0, 0);
		UK2Node_Timeline* Timeline = Cast<UK2Node_Timeline>(Spawn(EventGraph, TEXT("Add Timeline..."), 300, 0));
		if (Timeline && Timeline->GetTimelineTemplate())
		{
			// The timeline is 1.5 seconds long. A float track named Openness is added to it, and
			// ReconstructNode rebuilds the node's pins to include the track output.
			Timeline->GetTimelineTemplate()->TimelineLength = 1.5f;
			Timeline->GetTimelineTemplate()->AddTrack(TEXT("Float"), FName(TEXT("Openness")));
			Timeline->ReconstructNode();
		}
		UK2Node_SwitchInteger* Switch = Cast<UK2Node_SwitchInteger>(Spawn(EventGraph, TEXT("Switch on Int"), 700, 0));
		if (Switch)
		{
			// Two cases are added. The link below expects the first case pin to be named "0".
			Switch->AddPinToSwitchNode();
			Switch->AddPinToSwitchNode();
		}
		UEdGraphNode* Count = Spawn(EventGraph, TEXT("Get OpenCount"), 500, 200, Door);
		UEdGraphNode* Call = Spawn(EventGraph, TEXT("Call OnOpened"), 1000, 0, Door);
		UEdGraphNode* Print = Spawn(EventGraph, TEXT("Print String"), 1000, 250);
		Link(BeginPlay, TEXT("then"), Timeline, TEXT("PlayFromStart"));
		Link(Timeline, TEXT("Finished"), Switch, TEXT("execute"));
		// Worked trace: with OpenCount at its default 0, the Finished path takes case 0 and calls
		// OnOpened with Count 0. Any other value goes to Default and prints the message.
		Link(Count, TEXT("OpenCount"), Switch, TEXT("Selection"));
		Link(Switch, TEXT("0"), Call, TEXT("execute"));
		Link(Count, TEXT("OpenCount"), Call, TEXT("Count"));
		Link(Switch, TEXT("Default"), Print, TEXT("execute"));
		SetDefault(Print, TEXT("InString"), TEXT("The door opened again"));
		Compile(Door, false);
		return Door;
	}

	/** A cast whose object input was never wired: the compiler refuses it. */
	UBlueprint* BuildBroken()
	{
		// A normal actor whose cast node has no object input, so the compiler must reject it.
		UBlueprint* Broken = MakeBlueprint(DemoPath, TEXT("BP_Broken"), FindClass(TEXT("Actor")), BPTYPE_Normal);
		if (Broken == nullptr)
		{
			return nullptr;
		}
		UEdGraph* EventGraph = Broken->UbergraphPages[0];
		UEdGraphNode* BeginPlay = Spawn(EventGraph, TEXT("Event BeginPlay"), 0, 0);
		UEdGraphNode* CastNode = Spawn(EventGraph, TEXT("Cast To Character"), 300, 0);
		UEdGraphNode* Jump = SpawnCall(EventGraph, TEXT("Character"), TEXT("Jump"), 700, 0);
		Link(BeginPlay, TEXT("then"), CastNode, TEXT("execute"));
		Link(CastNode, TEXT("then"), Jump, TEXT("execute"));
		// The cast's result is used as the Jump target, so only the unlinked Object input stands
		// in the way of compiling.
		Link(CastNode, TEXT("AsCharacter"), Jump, TEXT("self"));
		Compile(Broken, true);
		// Compile with errors expected always returns true, so the Blueprint's status is checked
		// here instead. A Blueprint that compiles cleanly counts as a failure.
		if (Broken->Status != BS_Error)
		{
			Fail(TEXT("BP_Broken compiled without errors"));
		}
		return Broken;
	}

	// Used both to create the assets and to list them in GetDemoTypeNames, so the same names are
	// used for building and for resaving.
	const TCHAR* const TeamEnumName = TEXT("E_DemoTeam");
	const TCHAR* const LoadoutStructName = TEXT("S_DemoLoadout");

	/** E_DemoTeam: Red, Blue. */
	UUserDefinedEnum* BuildTeamEnum()
	{
		UPackage* Package = MakePackage(FString::Printf(TEXT("%s/%s"), DemoPath, TeamEnumName));
		// The enum is public, standalone and transactional, in its own package under DemoPath.
		UUserDefinedEnum* Enum = Package ? Cast<UUserDefinedEnum>(FEnumEditorUtils::CreateUserDefinedEnum(Package, FName(TeamEnumName), RF_Public | RF_Standalone | RF_Transactional)) : nullptr;
		if (Enum == nullptr)
		{
			Fail(TEXT("could not create E_DemoTeam"));
			return nullptr;
		}
		int32 Index = 0;
		// Each pass adds an enumerator and names index 0, then index 1, so Red and Blue are set in
		// that order. A refused name is recorded, but the loop carries on.
		for (const TCHAR* Team : { TEXT("Red"), TEXT("Blue") })
		{
			FEnumEditorUtils::AddNewEnumeratorForUserDefinedEnum(Enum);
			if (!FEnumEditorUtils::SetEnumeratorDisplayName(Enum, Index++, FText::FromString(Team)))
			{
				Fail(FString::Printf(TEXT("E_DemoTeam refused %s"), Team));
			}
		}
		return Enum;
	}

	/** S_DemoLoadout: Rounds (integer, 30) and Weapon (name). */
	UUserDefinedStruct* BuildLoadoutStruct()
	{
		UPackage* Package = MakePackage(FString::Printf(TEXT("%s/%s"), DemoPath, LoadoutStructName));
		UUserDefinedStruct* Struct = Package ? FStructureEditorUtils::CreateUserDefinedStruct(Package, FName(LoadoutStructName), RF_Public | RF_Standalone | RF_Transactional) : nullptr;
		// The new struct gets a name member added. If either creating the struct or adding the
		// member fails, it stops here.
		if (Struct == nullptr || !FStructureEditorUtils::AddVariable(Struct, MakePinType(UEdGraphSchema_K2::PC_Name)))
		{
			Fail(TEXT("could not create S_DemoLoadout"));
			return nullptr;
		}
		// Entries 0 and 1 are read after one member was added. The first entry becomes Rounds, and
		// the added name member becomes Weapon.
		const FGuid Rounds = FStructureEditorUtils::GetVarDesc(Struct)[0].VarGuid;
		const FGuid Weapon = FStructureEditorUtils::GetVarDesc(Struct)[1].VarGuid;
		// The edits chain with ||, so the first refused edit skips the rest. The type is changed
		// before the default is set, so "30" is read as an integer.
		if (!FStructureEditorUtils::ChangeVariableType(Struct, Rounds, MakePinType(UEdGraphSchema_K2::PC_Int)) || !FStructureEditorUtils::RenameVariable(Struct, Rounds, TEXT("Rounds"))
			|| !FStructureEditorUtils::ChangeVariableDefaultValue(Struct, Rounds, TEXT("30")) || !FStructureEditorUtils::RenameVariable(Struct, Weapon, TEXT("Weapon")))
		{
			Fail(TEXT("S_DemoLoadout refused an edit"));
		}
		return Struct;
	}

	/**
	 * BP_DemoChildActor: a child of BP_DemoActor that overrides its inherited Mesh component
	 * (scaled up) and holds a team and a loadout.
	 */
	UBlueprint* BuildChildActor(UBlueprint* Parent, UUserDefinedEnum* Team, UUserDefinedStruct* Loadout)
	{
		// The child is parented to BP_DemoActor's generated class. The inherited Mesh is found by
		// name in the parent's construction script, and either lookup failing ends the build.
		UBlueprint* Child = Parent && Parent->GeneratedClass ? MakeBlueprint(DemoPath, TEXT("BP_DemoChildActor"), Parent->GeneratedClass, BPTYPE_Normal) : nullptr;
		USCS_Node* ParentMesh = Parent && Parent->SimpleConstructionScript ? Parent->SimpleConstructionScript->FindSCSNode(FName(TEXT("Mesh"))) : nullptr;
		if (Child == nullptr || ParentMesh == nullptr)
		{
			Fail(TEXT("could not create BP_DemoChildActor"));
			return nullptr;
		}
		// The handler is created if the child has none yet. The override template is keyed by the
		// parent's Mesh node.
		UObject* Override = Child->GetInheritableComponentHandler(true)->CreateOverridenComponentTemplate(FComponentKey(ParentMesh));
		const FProperty* Scale = Override ? Override->GetClass()->FindPropertyByName(FName(TEXT("RelativeScale3D"))) : nullptr;
		// RelativeScale3D is set from text to twice the size on all three axes. A property lookup
		// or import that fails is recorded, and the build continues.
		if (Scale == nullptr || !Scale->ImportText_InContainer(TEXT("(X=2.000000,Y=2.000000,Z=2.000000)"), Override, Override, PPF_None))
		{
			Fail(TEXT("BP_DemoChildActor could not override the inherited Mesh"));
		}
		// Team is a byte pin typed by the user enum, and Loadout a struct pin typed by the user
		// struct. Both have empty defaults and sit in the Team category.
		AddVariable(Child, TEXT("Team"), MakePinType(UEdGraphSchema_K2::PC_Byte, Team), TEXT(""), TEXT("Team"));
		AddVariable(Child, TEXT("Loadout"), MakePinType(UEdGraphSchema_K2::PC_Struct, Loadout), TEXT(""), TEXT("Team"));
		Compile(Child, false);
		return Child;
	}
}

using namespace SampleContentBuilderPrivate;

namespace SampleContentBuilderPrivate
{
	// Saving starts only after every Blueprint in the list has been built. Null entries are
	// skipped, and once any error is recorded, nothing further is saved.
	void SaveBuilt(const TArray<UBlueprint*>& Built)
	{
		for (UBlueprint* Blueprint : Built)
		{
			FString SaveError;
			if (Blueprint && GFirstError.IsEmpty() && !SampleContentBuilder::SaveAsset(Blueprint, SaveError))
			{
				Fail(SaveError);
			}
		}
	}
}

void SampleContentBuilder::InitializeWorld(const FString& EngineContentDir, const FString& GameContentDir)
{
	// CoreUObject is set up before the mount points are registered. The /Engine/ and /Game/ roots
	// then map to the given directories, and SaveAsset and LoadObject resolve package names
	// through them.
	InitCoreUObject();
	FPackageName::RegisterMountPoint(TEXT("/Engine/"), EngineContentDir);
	FPackageName::RegisterMountPoint(TEXT("/Game/"), GameContentDir);
}

const TArray<FString>& SampleContentBuilder::GetDemoBlueprintNames()
{
	// Every demo Blueprint, including the ones BuildNewDemoBlueprints builds. ResaveAsLoaded uses
	// this list when it is given no subset.
	static const TArray<FString> Names = { TEXT("BPI_Interactable"), TEXT("BPFL_DemoLibrary"), TEXT("BP_DemoActor"), TEXT("BP_DemoCharacter"), TEXT("BP_DemoGameMode"), TEXT("BP_Broken"),
		TEXT("BP_DemoChildActor"), TEXT("BP_DemoDoor") };
	return Names;
}

const TArray<FString>& SampleContentBuilder::GetNewDemoBlueprintNames()
{
	// Exactly the set BuildNewDemoBlueprints builds.
	static const TArray<FString> Names = { TEXT("BP_DemoDoor") };
	return Names;
}

const TArray<FString>& SampleContentBuilder::GetDemoTypeNames()
{
	// The user enum and struct. ResaveAsLoaded loads and saves them before any Blueprint.
	static const TArray<FString> Names = { TeamEnumName, LoadoutStructName };
	return Names;
}

bool SampleContentBuilder::BuildInheritanceAndTypes(FString& OutError)
{
	GFirstError.Reset();
	// The object path is package.object, here "/Game/Blueprints/BP_DemoActor.BP_DemoActor". A null
	// result makes BuildChildActor record the failure.
	UBlueprint* Parent = LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%s/BP_DemoActor.BP_DemoActor"), DemoPath));
	UUserDefinedEnum* Team = BuildTeamEnum();
	UUserDefinedStruct* Loadout = BuildLoadoutStruct();
	UBlueprint* Child = BuildChildActor(Parent, Team, Loadout);
	// The assets are saved in order: enum, struct, then child. A null asset is skipped, and after
	// the first recorded error nothing else is saved.
	for (UObject* Asset : TArray<UObject*>{ Team, Loadout, Child })
	{
		FString SaveError;
		if (Asset && GFirstError.IsEmpty() && !SaveAsset(Asset, SaveError))
		{
			Fail(SaveError);
		}
	}
	// The first error, or an empty string, is passed out for callers to report.
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool SampleContentBuilder::SaveAsset(UObject* Asset, FString& OutError)
{
	// A null asset and an asset without a package both give "nothing to save".
	UPackage* Package = Asset ? Asset->GetPackage() : nullptr;
	if (Package == nullptr)
	{
		OutError = TEXT("nothing to save");
		return false;
	}
	// The disk path comes from the long package name, through the registered mount points, with
	// the asset package extension added. For example, "/Game/Blueprints/BP_DemoDoor" maps into the
	// game content directory.
	const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
	FSavePackageArgs Args;
	// The asset is saved as the package's main object, with default save arguments.
	const FSavePackageResultStruct Result = UPackage::Save(Package, Asset, *Filename, Args);
	if (!Result.IsSuccessful())
	{
		OutError = FString::Printf(TEXT("saving %s failed: %s"), *Filename, *Result.ErrorMessage);
		return false;
	}
	return true;
}

bool SampleContentBuilder::BuildMacroLibraries(FString& OutError)
{
	GFirstError.Reset();
	TMap<FString, UBlueprint*> Libraries;
	for (const TCHAR* Name : { StandardMacros, ActorMacros, ActorComponentMacros })
	{
		// Each library is a macro library Blueprint parented to UObject, created under
		// /Engine/EditorBlueprintResources. A failed creation stores null under its name.
		Libraries.Add(Name, MakeBlueprint(TEXT("/Engine/EditorBlueprintResources"), Name, UObject::StaticClass(), BPTYPE_MacroLibrary));
	}
	for (const FMacroSpec& Spec : GetMacroSpecs())
	{
		// FindRef returns null for a library that failed, so its specs are skipped instead of
		// built into nothing.
		if (UBlueprint* Library = Libraries.FindRef(Spec.Library))
		{
			BuildMacroGraph(Library, Spec);
		}
	}
	for (const TPair<FString, UBlueprint*>& Library : Libraries)
	{
		// A library is saved only if it compiles and no error has been recorded yet. Compile runs
		// even when an earlier error exists.
		if (Library.Value && Compile(Library.Value, false) && GFirstError.IsEmpty())
		{
			FString SaveError;
			if (!SaveAsset(Library.Value, SaveError))
			{
				Fail(SaveError);
			}
		}
		if (Library.Value)
		{
			// Every library is refreshed in the action database, saved or not, so its macros
			// become spawnable actions such as "For Each Loop".
			FBlueprintActionDatabase::Get().RefreshAssetActions(Library.Value);
		}
	}
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool SampleContentBuilder::BuildMissingMacros(FString& OutError)
{
	GFirstError.Reset();
	for (const TCHAR* Name : { StandardMacros, ActorMacros, ActorComponentMacros })
	{
		// The libraries are loaded from the same paths BuildMacroLibraries writes. A library that
		// does not load is recorded, and the next library is tried.
		UBlueprint* Library = LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("/Engine/EditorBlueprintResources/%s.%s"), Name, Name));
		if (Library == nullptr)
		{
			Fail(FString::Printf(TEXT("cannot load %s"), Name));
			continue;
		}
		bool bAdded = false;
		for (const FMacroSpec& Spec : GetMacroSpecs())
		{
			// Presence is checked by graph name against the spec name. Then only specs for this
			// library that it lacks are built. For example, a StandardMacros without DoN gets only
			// a DoN graph.
			const bool bPresent = Library->MacroGraphs.ContainsByPredicate([&Spec](const UEdGraph* Graph) { return Graph && Graph->GetName() == Spec.Name; });
			if (FString(Spec.Library) == Name && !bPresent)
			{
				BuildMacroGraph(Library, Spec);
				bAdded = true;
			}
		}
		// A library is compiled and saved only if a graph was added, so a library that is already
		// complete stays untouched.
		if (bAdded && Compile(Library, false) && GFirstError.IsEmpty())
		{
			FString SaveError;
			if (!SaveAsset(Library, SaveError))
			{
				Fail(SaveError);
			}
		}
	}
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool SampleContentBuilder::BuildDemoBlueprints(FString& OutError)
{
	GFirstError.Reset();
	UBlueprint* Interface = BuildInterface();
	// The interface is built first, because BuildDemoActor implements it. The initializer list
	// then builds the others, and nothing is saved until all are built.
	TArray<UBlueprint*> Built = { Interface, BuildFunctionLibrary(), BuildDemoActor(Interface), BuildDemoCharacter(), BuildGameMode(), BuildBroken(), BuildDemoDoor() };
	SaveBuilt(Built);
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool SampleContentBuilder::BuildNewDemoBlueprints(FString& OutError)
{
	GFirstError.Reset();
	// Builds and saves only the Blueprints listed by GetNewDemoBlueprintNames.
	SaveBuilt({ BuildDemoDoor() });
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}

bool SampleContentBuilder::ResaveAsLoaded(FString& OutError, const TArray<FString>* OnlyDemoBlueprints)
{
	GFirstError.Reset();
	TArray<FString> ObjectPaths;
	// With no subset, the list is: the three libraries, then the two types starting at FirstType,
	// then every demo Blueprint starting at FirstBlueprint. With a subset, both indices are 0 and
	// only the given Blueprints are listed.
	if (OnlyDemoBlueprints == nullptr)
	{
		for (const TCHAR* Name : { StandardMacros, ActorMacros, ActorComponentMacros })
		{
			ObjectPaths.Add(FString::Printf(TEXT("/Engine/EditorBlueprintResources/%s.%s"), Name, Name));
		}
	}
	const int32 FirstType = ObjectPaths.Num();
	if (OnlyDemoBlueprints == nullptr)
	{
		for (const FString& Name : GetDemoTypeNames())
		{
			ObjectPaths.Add(FString::Printf(TEXT("%s/%s.%s"), DemoPath, *Name, *Name));
		}
	}
	const int32 FirstBlueprint = ObjectPaths.Num();
	for (const FString& Name : OnlyDemoBlueprints ? *OnlyDemoBlueprints : GetDemoBlueprintNames())
	{
		ObjectPaths.Add(FString::Printf(TEXT("%s/%s.%s"), DemoPath, *Name, *Name));
	}
	for (const FString& Path : ObjectPaths)
	{
		// Each package already in memory is handed to UnloadPackage before any load below.
		if (UPackage* Package = FindPackage(nullptr, *FPackageName::ObjectPathToPackageName(Path)))
		{
			UnloadPackage(Package);
		}
	}
	// The user types are re-saved on their own; the Blueprints below find them loaded.
	for (int32 Index = FirstType; Index < FirstBlueprint; ++Index)
	{
		// Types are loaded and saved before the Blueprints, so the Blueprints that use them find
		// them loaded.
		UObject* Asset = LoadObject<UObject>(nullptr, *ObjectPaths[Index]);
		FString SaveError;
		if (Asset == nullptr || !SaveAsset(Asset, SaveError))
		{
			Fail(Asset ? SaveError : FString::Printf(TEXT("%s does not load"), *ObjectPaths[Index]));
		}
	}
	// The type range is removed so the loop below sees libraries and Blueprints only. For example,
	// 3 + 2 + 8 = 13 paths lose the 2 at index 3, leaving 11. With a subset the range is empty.
	ObjectPaths.RemoveAt(FirstType, FirstBlueprint - FirstType);
	for (const FString& Path : ObjectPaths)
	{
		UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *Path);
		if (Blueprint == nullptr)
		{
			Fail(FString::Printf(TEXT("%s does not load"), *Path));
			continue;
		}
		// Every node is rebuilt, so the saved pins are the ones the nodes make today.
		FBlueprintEditorUtils::RefreshAllNodes(Blueprint);
		// Only BP_Broken is compiled with errors expected. Any other Blueprint that fails to
		// compile is recorded.
		Compile(Blueprint, Blueprint->GetName() == TEXT("BP_Broken"));
		FString SaveError;
		// Saves stop after the first recorded error, but loading, refreshing and compiling go on
		// for the rest of the list.
		if (GFirstError.IsEmpty() && !SaveAsset(Blueprint, SaveError))
		{
			Fail(SaveError);
		}
	}
	OutError = GFirstError;
	return GFirstError.IsEmpty();
}
