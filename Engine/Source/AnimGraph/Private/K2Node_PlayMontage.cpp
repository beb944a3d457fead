#include "K2Node_PlayMontage.h"

#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UK2Node_PlayMontage, TEXT("/Script/AnimGraph"), CLASS_None)
void UK2Node_PlayMontage::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UK2Node_PlayMontage::UK2Node_PlayMontage()
{
	ProxyFactoryFunctionName = FName(TEXT("CreateProxyObjectForPlayMontage"));
}

void UK2Node_PlayMontage::ResolveProxy()
{
	// The engine leaves the proxy out of the node's text (it is the class default), and the proxy class
	// comes from the catalogue, which may load after this class's default object is made.
	if (ProxyClass == nullptr || ProxyFactoryClass == nullptr)
	{
		UClass* Proxy = (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, TEXT("/Script/AnimGraphRuntime.PlayMontageCallbackProxy"));
		ProxyFactoryClass = ProxyFactoryClass ? ProxyFactoryClass : Proxy;
		ProxyClass = ProxyClass ? ProxyClass : Proxy;
	}
}

void UK2Node_PlayMontage::AllocateDefaultPins()
{
	ResolveProxy();
	Super::AllocateDefaultPins();
}

void UK2Node_PlayMontage::ReconstructNode()
{
	ResolveProxy();
	Super::ReconstructNode();
}

FText UK2Node_PlayMontage::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Play Montage"));
}

FText UK2Node_PlayMontage::GetMenuCategory() const
{
	return FText::FromString(TEXT("Animation|Montage"));
}
