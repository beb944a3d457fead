#include "Engine/Texture.h"

#include "Engine/Texture2D.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UTexture, TEXT("/Script/Engine"), CLASS_Abstract)
void UTexture::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("SRGB"), &UTexture::SRGB).Specifiers(TEXT("EditAnywhere, BlueprintReadOnly, Category=Texture"));
	R.Property(TEXT("VirtualTextureStreaming"), &UTexture::VirtualTextureStreaming, CPF_Edit);
}

// Texture assets on disk are Texture2D objects: the native class registers whenever textures do,
// so no program loads them through the catalogue's stand-in class, which lacks their properties.
static ::UE::CoreUObject::Private::FPendingClassRegistration GPendingRegistration_Texture2DWithTexture(&UTexture2D::StaticClass);
